// HarkThumb through COM, the way the shell drives it: every cover location of the sample set,
// the WavPack stub and OptimFROG routes, the picture comment route, the handler's own tag
// readers, and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "AsfHeaders.h"
#include "ByteStreams.h"
#include "Id3v2Tags.h"
#include "PictureBlocks.h"
#include "peekora_test/TestSupport.h"
#include "platform/platform.h"

#ifdef HARKTHUMB_LIBRARY

namespace peekora_test {
namespace {

// Set once by SetUpTestSuite before any test body runs; Sample joins file names onto it.
std::string samplesFolder;  // the demo's samples, made once per build; read, never changed

// Joins with a forward slash, so Sample("no-cover.mp3") gives the folder followed by
// "/no-cover.mp3"; whether the file exists is not checked here.
std::string Sample(const std::string& name) {
    return samplesFolder + "/" + name;
}

// Each colour channel of the pixel word within 40 of the expected (alpha ignored).
void ExpectNear(uint32_t word, Rgba expected, const std::string& where) {
    const Rgba actual = ChannelsOf(word);
    EXPECT_NEAR(actual.r, expected.r, 40) << where;
    EXPECT_NEAR(actual.g, expected.g, 40) << where;
    EXPECT_NEAR(actual.b, expected.b, 40) << where;
}

// The samples' cover: four quadrants, red and lime above blue and white.
void ExpectCover(HBITMAP bitmap, LONG edge, const std::string& label) {
    const BitmapFacts facts = DescribeBitmap(bitmap);
    ASSERT_EQ(facts.width, edge) << label;
    // A bitmap may report a negative height for top-down row order, so only the magnitude is
    // compared with the requested edge.
    ASSERT_EQ(facts.height < 0 ? -facts.height : facts.height, edge) << label;
    // Each probe sits at the centre of a quadrant, away from the seams between colours: for edge
    // 256, q is 64 and the four points are (64,64), (192,64), (64,192) and (192,192).
    const LONG q = edge / 4;
    ExpectNear(PixelAt(facts, q, q), {255, 0, 0}, label + " top left");
    ExpectNear(PixelAt(facts, edge - q, q), {0, 255, 0}, label + " top right");
    ExpectNear(PixelAt(facts, q, edge - q), {0, 0, 255}, label + " bottom left");
    ExpectNear(PixelAt(facts, edge - q, edge - q), {255, 255, 255}, label + " bottom right");
}

// Each test starts with the handler library registered and a snapshot of the live bitmap count.
// TearDown requires the count to be back at that value, so every bitmap a test receives must be
// deleted, which Request does.
class AudioHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The assertion stops the suite early when the sample folder was never produced, instead
        // of letting every request fail on a missing file.
        samplesFolder = std::string(PEEKORA_SHARED_MEDIA_DIR) + "/audio-samples";
        ASSERT_TRUE(std::filesystem::is_directory(samplesFolder))
            << samplesFolder << " is missing (the build's peekora_shared_media target makes it)";
    }

    void SetUp() override {
        // Registration must succeed before any RequestThumbnail for CLSID_HarkThumb; a failure
        // here ends the test before the snapshot below is taken.
        ASSERT_EQ(RegisterHandlerLibrary(HARKTHUMB_LIBRARY), S_OK);
        bitmapsBefore_ = peekora::LiveBitmapCount();
    }
    // A count above the snapshot means a bitmap from the handler was left undeleted.
    void TearDown() override { EXPECT_EQ(peekora::LiveBitmapCount(), bitmapsBefore_); }

    // A request whose bitmap is checked by `check` and then deleted.
    HRESULT Request(const std::string& path, RequestProtocol via, UINT edge,
                    const std::function<void(HBITMAP)>& check = nullptr) {
        HBITMAP bitmap = nullptr;
        // The UTF-8 path is widened for the request, and the HRESULT is passed back so tests can
        // compare it with S_OK or E_NOTIMPL.
        const HRESULT hr = RequestThumbnail(peekora::CLSID_HarkThumb, via, peekora::FromUtf8(path), edge, &bitmap);
        // The bitmap is deleted whether or not a check was given, which keeps the live count
        // balanced for TearDown. A check that fails an ASSERT returns only from the lambda, so the
        // deletion still happens.
        if (bitmap) {
            if (check) check(bitmap);
            DeleteObject(bitmap);
        }
        // A failed request must hand back no bitmap; any bitmap was already deleted above, so this
        // only records that the rule was broken.
        if (FAILED(hr)) {
            EXPECT_EQ(bitmap, nullptr) << path;
        }
        return hr;
    }

    // Per-test scratch place: File and Path name files inside it, and CaptureDebugOutput with
    // DebugOutput collect the handler's debug lines.
    TempRoot root_;
    int bitmapsBefore_ = 0;
};

// Reads the unnamed default value of a key under HKEY_CLASSES_ROOT. It returns "<missing>" when
// the key cannot be opened and "<no value>" when the value cannot be read, so a failed lookup
// shows plainly in the EXPECT_EQ message.
std::wstring DefaultValue(const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<missing>";
    wchar_t text[512] = {};
    // One of the 512 characters is held back so the buffer keeps a terminating zero even when the
    // value fills the rest: 1024 bytes minus 2 gives 1022.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    const LONG result = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    // The string length comes from the byte count the query reports, halved into UTF-16
    // characters.
    return result == ERROR_SUCCESS ? std::wstring(text, size / sizeof(wchar_t)) : L"<no value>";
}

// The CLSID key must carry the handler's display name. The .flac ShellEx key under the shell's
// thumbnail provider interface GUID must point to that same CLSID.
TEST_F(AudioHandlerTest, RegistersItsClassAndTheFlacExtension) {
    EXPECT_EQ(DefaultValue(L"CLSID\\{401B1C1D-C7EB-4534-882B-06CFAD467783}"),
              L"Orvane Peekora / Thumbnail Handler for Audio Files");
    EXPECT_EQ(DefaultValue(L".flac\\ShellEx\\{E357FCCD-A995-4576-B01F-234630154E96}"),
              L"{401B1C1D-C7EB-4534-882B-06CFAD467783}");
}

// There are six samples, one per cover location, and each is requested by all four protocols. That
// makes 24 requests, each expected to yield the 256-pixel quadrant cover.
TEST_F(AudioHandlerTest, FindsEveryCoverOfTheSampleSetByEveryRoute) {
    const char* samples[] = {"cover-id3v23.mp3", "cover-block.flac", "cover-comment.opus",
                             "cover-covr.m4a",   "cover-stub.wv",    "cover-apetag.ofr"};
    for (const char* name : samples) {
        for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream,
                                    RequestProtocol::Item, RequestProtocol::Path}) {
            const std::string label = std::string(name) + " by " + ProtocolName(via);
            EXPECT_EQ(Request(Sample(name), via, 256, [&](HBITMAP b) { ExpectCover(b, 256, label); }), S_OK) << label;
        }
    }
}

// Debug logging is switched on in the 64-bit registry view before the request. Through a nameless
// stream the handler has no file name, so the log shows audio.flac, the name GuessAudioLocation
// gives FLAC bytes, and "Size = 96" echoes the requested edge.
TEST_F(AudioHandlerTest, ProcessingLogLines) {
    root_.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    EXPECT_EQ(Request(Sample("cover-block.flac"), RequestProtocol::NamelessStream, 96), S_OK);
    const std::string log = root_.DebugOutput();
    EXPECT_NE(log.find("Peekora: Start processing audio.flac. Size = 96\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Peekora: Start Libav processing\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Peekora: Processing succeeded\r\n"), std::string::npos) << log;
}

// A file without any picture must return E_NOTIMPL, log the failure line, and never log a success.
TEST_F(AudioHandlerTest, FileWithoutAPictureFailsCleanly) {
    root_.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    EXPECT_EQ(Request(Sample("no-cover.mp3"), RequestProtocol::NamedStream, 256), E_NOTIMPL);
    const std::string log = root_.DebugOutput();
    EXPECT_NE(log.find("Peekora: Processing failed\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Processing succeeded"), std::string::npos) << log;
}

// With CoverArt set to 0, the request still returns the quadrant cover: the setting does not
// switch off covers for audio.
TEST_F(AudioHandlerTest, CoverArtSettingDoesNotMatterForAudio) {
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::CoverArt.name, 0);
    EXPECT_EQ(Request(Sample("cover-id3v23.mp3"), RequestProtocol::NamedStream, 128,
                      [](HBITMAP b) { ExpectCover(b, 128, "CoverArt off"); }),
              S_OK);
}

// At a 32-pixel edge the probes sit at 8 and 24, so each still falls inside its 16-pixel quadrant.
TEST_F(AudioHandlerTest, SmallEdgesAndEnlargement) {
    EXPECT_EQ(Request(Sample("cover-covr.m4a"), RequestProtocol::NamedStream, 32,
                      [](HBITMAP b) { ExpectCover(b, 32, "32"); }),
              S_OK);
    // Attachments and tag pictures go through the picture codec, which enlarges a 320 px cover.
    EXPECT_EQ(
        Request(Sample("cover-apetag.ofr"), RequestProtocol::Path, 512, [](HBITMAP b) { ExpectCover(b, 512, "512"); }),
        S_OK);
}

// Writes `bytes` as a file of the test's root and returns its path.
std::string WriteSample(const TempRoot& root, const std::string& name, const Bytes& bytes) {
    // The file lands in the test's root, so built files never touch the shared sample folder.
    const std::string path = root.File(name);
    WriteFileBytes(path, bytes);
    return path;
}

// Reads a sample from the shared folder; tests change only the returned copy, never the file.
Bytes ReadSample(const std::string& name) {
    return ReadFileBytes(Sample(name));
}

// Searches from byte `from` onwards and returns the offset of the first match, or npos when the
// text is absent; `from` must not exceed the size.
size_t Find(const Bytes& bytes, const std::string& text, size_t from = 0) {
    const auto it = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), text.begin(), text.end());
    return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

TEST_F(AudioHandlerTest, WavPackStubBeyondTheSearchIsNotSkipped) {
    // The same WavPack data behind a stub of 1.1 MB: FFmpeg is given the file from offset 0
    // and finds no WavPack block there; only the handler's own APEv2 reader finds the cover, and
    // without the tag the request fails.
    root_.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    const Bytes stubbed = ReadSample("cover-stub.wv");
    // The first "wvpk" block marker in the stub sample sits at 50000, the stub's length; the test
    // splits stub from audio at that offset.
    const size_t block = Find(stubbed, "wvpk");
    ASSERT_EQ(block, 50000u);
    // The new stub is 1,100,000 zero bytes starting with "MZ", the program stub signature that the
    // sniffer maps to WavPack.
    Bytes longStub(1100000, 0);
    longStub[0] = 'M';
    longStub[1] = 'Z';
    // far keeps the sample's WavPack blocks and APEv2 tag unchanged; only the leading stub grows
    // from 50,000 to 1,100,000 bytes.
    const Bytes far = Cat({longStub, Bytes(stubbed.begin() + static_cast<long>(block), stubbed.end())});
    EXPECT_EQ(Request(WriteSample(root_, "far.wv", far), RequestProtocol::NamedStream, 64,
                      [](HBITMAP b) { ExpectCover(b, 64, "far"); }),
              S_OK);
    // This log line shows the cover came from the handler's APEv2 reader rather than from the
    // media input.
    EXPECT_NE(root_.DebugOutput().find("Peekora: Cover picture found in the APEv2 tag"), std::string::npos)
        << root_.DebugOutput();
    // The file is cut 8 bytes before the first item key "Title", where that item's value length
    // and flags begin. This drops the whole APEv2 tag and leaves stub plus audio, which must fail
    // with E_NOTIMPL.
    const Bytes untagged(far.begin(), far.begin() + static_cast<long>(Find(far, "Title") - 8));
    EXPECT_EQ(Request(WriteSample(root_, "far-untagged.wv", untagged), RequestProtocol::NamedStream, 256), E_NOTIMPL);
    // Without any stub the file is read as it is.
    const Bytes plain(stubbed.begin() + static_cast<long>(block), stubbed.end());
    // The upper-case extension is accepted, and the blocks now start at offset 0.
    EXPECT_EQ(Request(WriteSample(root_, "plain.WV", plain), RequestProtocol::NamedStream, 64,
                      [](HBITMAP b) { ExpectCover(b, 64, "plain"); }),
              S_OK);
}

TEST_F(AudioHandlerTest, OptimFrogWithoutTagFails) {
    Bytes ofr = ReadSample("cover-apetag.ofr");
    // The first item key marks the tag; the 8 bytes before it hold that item's value length and
    // flags.
    const size_t tag = Find(ofr, "Title");
    ASSERT_NE(tag, std::string::npos);
    ofr.resize(tag - 8);  // the audio part only
    // Only the audio remains, so no tag reader finds a picture and the request fails with
    // E_NOTIMPL.
    EXPECT_EQ(Request(WriteSample(root_, "untagged.ofs", ofr), RequestProtocol::NamedStream, 256), E_NOTIMPL);
}

TEST_F(AudioHandlerTest, RefusedApeTagsAreLogged) {
    root_.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    const Bytes ofr = ReadSample("cover-apetag.ofr");
    // The APEv2 footer fills the file's last 32 bytes. Its version is at offset 8, its item count
    // at 16 and its flags at 20, each a little-endian 32-bit word.
    const size_t footer = ofr.size() - 32;
    struct Case {
        const char* name;
        size_t offset;  // within the footer
        uint32_t value;
        const char* line;
    };
    const Case cases[] = {
        {"version 2001", 8, 2001, "Unsupported tag version. (>=2000)"},
        {"65,537 items", 16, 65537, "Too many tag fields (65537)"},
        {"header flag in the footer", 20, 1u << 29, "APE Tag is a header"},
    };
    // Each case starts from an unchanged copy and overwrites a single footer field, so only that
    // field decides the refusal.
    for (const Case& c : cases) {
        Bytes bytes = ofr;
        const Bytes value = Le32(c.value);
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(footer + c.offset));
        EXPECT_EQ(Request(WriteSample(root_, "refused.ofr", bytes), RequestProtocol::NamedStream, 256), E_NOTIMPL)
            << c.name;
        const std::string log = root_.DebugOutput();
        // The log is not cleared between cases, so each search covers all lines so far. The three
        // expected lines differ, so an earlier case cannot satisfy a later one.
        EXPECT_NE(log.find(std::string("Peekora: ") + c.line), std::string::npos) << c.name << "\n" << log;
    }
    // At least one of the refused requests must have logged the failure line.
    EXPECT_NE(root_.DebugOutput().find("Peekora: Processing failed"), std::string::npos);
}

// Writes a red JPEG, a blue PNG and a one-second MP3 that carries both as ID3v2.3 pictures, with
// red mapped first. This needs an ffmpeg with libmp3lame that std::system can reach; paths are
// single-quoted for the shell.
TEST_F(AudioHandlerTest, TheFirstPictureInStreamOrderWins) {
    const std::string red = root_.File("red.jpg");
    const std::string blue = root_.File("blue.png");
    const std::string mp3 = root_.File("two-covers.mp3");
    const std::string ff = "ffmpeg -nostdin -loglevel error -y ";
    ASSERT_EQ(std::system((ff + "-f lavfi -i color=red:s=64x64 -frames:v 1 '" + red + "'").c_str()), 0);
    ASSERT_EQ(std::system((ff + "-f lavfi -i color=blue:s=64x64 -frames:v 1 '" + blue + "'").c_str()), 0);
    ASSERT_EQ(std::system((ff + "-f lavfi -i sine=duration=1 -i '" + red + "' -i '" + blue +
                           "' -map 0 -map 1 -map 2 -c:a libmp3lame -c:v copy -id3v2_version 3 '" + mp3 + "'")
                              .c_str()),
              0);
    EXPECT_EQ(Request(mp3, RequestProtocol::NamedStream, 64,
                      [](HBITMAP b) {
                          const BitmapFacts facts = DescribeBitmap(b);
                          ASSERT_EQ(facts.width, 64);
                          // Only the centre pixel is checked: red means the first picture in
                          // stream order was chosen over the blue one.
                          ExpectNear(PixelAt(facts, 32, 32), {255, 0, 0}, "first cover");
                      }),
              S_OK);
}

TEST_F(AudioHandlerTest, PictureCommentLeftInTheAudioStreamsMetadata) {
    // Matroska keeps a stream tag as it is, so the picture block stays in the audio stream's
    // metadata, where only the comment route of the media input finds it.
    const std::string cover = root_.File("cover.jpg");
    // The lavfi graph stacks four 32×32 colour squares into a 64×64 image, with red and lime above
    // blue and white: the layout ExpectCover probes.
    ASSERT_EQ(
        std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=red:s=32x32[a];color=lime:s=32x32[b];"
                     "color=blue:s=32x32[c];color=white:s=32x32[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack\" "
                     "-frames:v 1 '" +
                     cover + "'")
                        .c_str()),
        0);
    const Bytes jpeg = ReadFileBytes(cover);
    const auto size = static_cast<uint32_t>(jpeg.size());
    // The three numbers after the picture are the declared MIME type, description and data
    // lengths; the cases below vary them one at a time against this good block.
    const Bytes good = PictureBlock(jpeg, 10, 0, size);
    struct Case {
        const char* name;
        Bytes block;
        HRESULT expected;
    };
    // Only the intact block may give a cover. Lengths that point past the block, zero lengths,
    // bytes that are no picture and truncated blocks must all fail with E_NOTIMPL.
    const Case cases[] = {
        {"good block", good, S_OK},
        {"data length beyond the block", PictureBlock(jpeg, 10, 0, size + 1), E_NOTIMPL},
        {"data length near 4 GiB", PictureBlock(jpeg, 10, 0, 0xFFFFFFF0u), E_NOTIMPL},
        {"mime length beyond the block", PictureBlock(jpeg, 0xFFFFFFFFu, 0, size), E_NOTIMPL},
        {"mime length zero", PictureBlock(jpeg, 0, 0, size), E_NOTIMPL},
        {"description length beyond the block", PictureBlock(jpeg, 10, 0x80000000u, size), E_NOTIMPL},
        {"data length zero", PictureBlock({}, 10, 0, 0), E_NOTIMPL},
        {"bytes that are no picture", PictureBlock(Bytes(300, 0x42), 10, 0, 300), E_NOTIMPL},
        {"block cut short", Bytes(good.begin(), good.begin() + 20), E_NOTIMPL},
        {"block cut in its picture", Bytes(good.begin(), good.end() - 100), E_NOTIMPL},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered Matroska audio file.
        const std::string path = root_.File("comment-" + std::to_string(index++) + ".mka");
        // The block goes in base64 as the METADATA_BLOCK_PICTURE tag of the first audio stream,
        // which is encoded as FLAC.
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=duration=1 -c:a flac -metadata:s:a:0 "
            "METADATA_BLOCK_PICTURE=" +
            Base64(c.block) + " '" + path + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.name;
        // The check runs only if a bitmap comes back, so failing cases never reach ExpectCover; a
        // bitmap in a failing case shows up as a wrong HRESULT.
        EXPECT_EQ(Request(path, RequestProtocol::NamedStream, 64, [&](HBITMAP b) { ExpectCover(b, 64, c.name); }),
                  c.expected)
            << c.name;
    }
}

// The samples' cover JPEG, as the OptimFROG sample's tag item holds it.
Bytes SampleCoverJpeg() {
    const Bytes ofr = ReadSample("cover-apetag.ofr");
    // The binary item value holds the file name, a zero byte, then the picture, so adding 10 skips
    // the nine characters of "cover.jpg" and that zero. The picture is taken up to the 32-byte
    // footer, so the cover item has to be the tag's last.
    const size_t at = Find(ofr, "cover.jpg") + 10;
    return Bytes(ofr.begin() + static_cast<long>(at), ofr.end() - 32);
}

TEST_F(AudioHandlerTest, Id3v2TagsFfmpegLeavesUnreadGiveTheirCover) {
    const Bytes jpeg = SampleCoverJpeg();
    // MakeMediaFixture builds each file inside the root from these input arguments: an untagged
    // FLAC, and a red JPEG that serves as a second, distinct picture.
    const std::string flacPath = MakeMediaFixture(root_.Path(), "plain.flac", "-f lavfi -i sine=duration=1 -c:a flac");
    const std::string redPath = MakeMediaFixture(root_.Path(), "red.jpg", "-f lavfi -i color=red:s=32x32 -frames:v 1");
    const Bytes flac = ReadFileBytes(flacPath);
    const Bytes red = ReadFileBytes(redPath);
    const Bytes mp3 = ReadSample("no-cover.mp3");
    const Bytes body = ApicBody(jpeg);
    const auto size = static_cast<uint32_t>(body.size());
    // An ID3v2.3 tag holding one APIC frame with the sample cover; several cases below put it in
    // front of audio that carries no cover.
    const Bytes frontTag = Id3Tag(3, Frame3("APIC", body));
    struct Case {
        const char* name;
        Bytes bytes;
        const char* extension;
    };
    // In the second case, picture type 4 marks the red picture as a back cover ahead of the front
    // cover, and the quadrant cover must still win. The compressed case sets the 2.3 frame flag
    // 0x0080 and puts the 4-byte big-endian inflated size before the deflated body.
    const Case cases[] = {
        {"tag in front of FLAC", Cat({frontTag, flac}), "flac"},
        {"back cover first, front cover second, in front of FLAC",
         Cat({Id3Tag(3, Cat({Frame3("APIC", ApicBody(red, 4)), Frame3("APIC", body)})), flac}), "flac"},
        {"a file that is only the tag", frontTag, "mp3"},
        {"2.2 tag in front of audio FFmpeg cannot read", Cat({Id3Tag(2, PicFrame2(jpeg)), Bytes(5000, 0x11)}), "mp3"},
        {"2.3 compressed frame", Cat({Id3Tag(3, Frame3("APIC", Cat({Be32(size), Deflate(body)}), 0x0080)), mp3}),
         "mp3"},
        {"MIME type FFmpeg does not know", Cat({Id3Tag(3, Frame3("APIC", ApicBody(jpeg, 3, "image/pjpeg"))), mp3}),
         "mp3"},
    };
    // Every case is requested through both stream protocols and must give the 64-pixel quadrant
    // cover.
    for (const Case& c : cases) {
        const std::string path = WriteSample(root_, std::string("tagged.") + c.extension, c.bytes);
        for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream}) {
            const std::string label = std::string(c.name) + " by " + ProtocolName(via);
            EXPECT_EQ(Request(path, via, 64, [&](HBITMAP b) { ExpectCover(b, 64, label); }), S_OK) << label;
        }
    }
}

// The ASF file with each header object of kind `guid` replaced by `replacement`.
Bytes ReplaceAsfObject(const Bytes& file, const Bytes& guid, const Bytes& replacement) {
    // The ASF header object starts with a 16-byte GUID, an 8-byte size, a 4-byte object count and
    // two reserved bytes, so its first child object begins at offset 30.
    size_t at = 30;
    // Only the low three bytes of the header size are read, which holds while the header stays
    // below 16 MiB.
    const size_t headerEnd = file[16] | file[17] << 8 | file[18] << 16;
    Bytes objects;
    uint32_t count = 0;
    // A child is read only while its GUID and size fit before the header end; its size again comes
    // from three bytes at offset 16.
    while (at + 24 <= headerEnd) {
        const size_t size = file[at + 16] | file[at + 17] << 8 | file[at + 18] << 16;
        const Bytes object(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size));
        // Objects of another kind are copied unchanged and in order, and each matching object is
        // swapped for the replacement; the count covers every object kept.
        objects = Cat({objects, std::equal(guid.begin(), guid.end(), object.begin()) ? replacement : object});
        ++count;
        at += size;
    }
    // The header is rebuilt with the new count and size, followed unchanged by the bytes after the
    // old header.
    return Cat({asf::Object(asf::kHeader, Cat({Le32(count), Bytes{1, 2}, objects})),
                Bytes(file.begin() + static_cast<long>(headerEnd), file.end())});
}

TEST_F(AudioHandlerTest, CoversFfmpegDoesNotExposeFromApeAndAsfTags) {
    const Bytes jpeg = SampleCoverJpeg();
    // The same picture grown past 64 KiB by two application segments after its start marker.
    const Bytes segment = Cat({Bytes{0xFF, 0xEF, 0xFF, 0xFD}, Bytes(65531, 0)});
    // Each segment is 65535 bytes: marker FF EF, a length FFFD that counts its own two bytes, then
    // 65531 zeros. The two segments add 131070 bytes.
    const Bytes bigJpeg =
        Cat({Bytes(jpeg.begin(), jpeg.begin() + 2), segment, segment, Bytes(jpeg.begin() + 2, jpeg.end())});

    // The samples' APEv2 cover item stored as "cover_jpg": a name without a picture extension.
    Bytes wavpack = ReadSample("cover-stub.wv");
    const size_t name = Find(wavpack, "cover.jpg");
    ASSERT_NE(name, std::string::npos);
    // Offset 5 of "cover.jpg" is the dot, so the name becomes "cover_jpg".
    wavpack[name + 5] = '_';
    Bytes ofr = ReadSample("cover-apetag.ofr");
    ofr[Find(ofr, "cover.jpg") + 5] = '_';
    // Running from 8 bytes before the first item key to the end gives the APEv2 tag alone, with
    // the changed item name and its footer.
    const Bytes tag(ofr.begin() + static_cast<long>(Find(ofr, "Title") - 8), ofr.end());

    const std::string wmaPath = MakeMediaFixture(root_.Path(), "plain.wma", "-f lavfi -i sine=duration=1 -c:a wmav2");
    const Bytes wma = ReadFileBytes(wmaPath);
    // ReplaceAsfObject reads the 30-byte header object prefix, so at least that much must be
    // present.
    ASSERT_GT(wma.size(), 30u);
    const Bytes bigInLibrary = ReplaceAsfObject(
        wma, asf::kHeaderExtension,
        asf::HeaderExtension(asf::Metadata(asf::kMetadataLibrary, {{"WM/Picture", 1, asf::PictureValue(bigJpeg)}})));
    const Bytes unknownMime =
        ReplaceAsfObject(wma, asf::kContentDescription,
                         asf::ContentDescription({{"WM/Picture", 1, asf::PictureValue(jpeg, 3, "image/pjpeg")}}));
    const Bytes described = ReplaceAsfObject(wma, asf::kContentDescription,
                                             asf::ContentDescription({{"WM/Picture", 1, asf::PictureValue(jpeg)}}));
    // The header size is read from two bytes only, which assumes the rebuilt header is under 64
    // KiB. Cutting there leaves the header with nothing after it.
    const size_t headerSize = described[16] | described[17] << 8;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* extension;
    };
    // The ID3v1 case appends a 128-byte tag, "TAG" plus 125 spaces, so the APEv2 tag no longer
    // ends the file. The Monkey's Audio case is the bare signature, 4000 zeros and the renamed
    // tag.
    const Case cases[] = {
        {"WavPack cover item without a picture extension", wavpack, "wv"},
        {"WavPack with an ID3v1 tag after its APEv2 tag",
         Cat({ReadSample("cover-stub.wv"), Text("TAG"), Bytes(125, 0x20)}), "wv"},
        {"Monkey's Audio header FFmpeg cannot read, cover item without an extension",
         Cat({Text("MAC "), Bytes(4000, 0), tag}), "ape"},
        {"WM/Picture above 64 KiB in the metadata library", bigInLibrary, "wma"},
        {"WM/Picture with a MIME type FFmpeg does not know", unknownMime, "wma"},
        {"WMA cut after its header", Bytes(described.begin(), described.begin() + static_cast<long>(headerSize)),
         "wma"},
    };
    // As in the ID3v2 test, both stream protocols are used and each must give the 64-pixel cover.
    for (const Case& c : cases) {
        const std::string path = WriteSample(root_, std::string("tagged.") + c.extension, c.bytes);
        for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream}) {
            const std::string label = std::string(c.name) + " by " + ProtocolName(via);
            EXPECT_EQ(Request(path, via, 64, [&](HBITMAP b) { ExpectCover(b, 64, label); }), S_OK) << label;
        }
    }
}

TEST_F(AudioHandlerTest, DamagedFilesFailCleanly) {
    root_.CaptureDebugOutput();
    SetEngineSetting(KEY_WOW64_64KEY, peekora::setting::Debug.name, 1);
    const Bytes mp3 = ReadSample("cover-id3v23.mp3");
    const Bytes flac = ReadSample("cover-block.flac");
    const Bytes ofr = ReadSample("cover-apetag.ofr");
    const Bytes plainMp3 = ReadSample("no-cover.mp3");

    Bytes id3Beyond = mp3;
    id3Beyond[6] = 0x7F;  // the tag now claims about 256 MB
    id3Beyond[7] = 0x7F;

    // An ID3v2.3 tag with an APIC frame whose "JPEG" is noise, in front of plain MPEG audio.
    const Bytes noise(2000, 0xA5);
    // The body is: encoding byte 0, the MIME type ending in a zero, picture type 3, an empty
    // description ending in a zero, then 2000 noise bytes. That is 2014 bytes in all.
    const Bytes apicBody = Cat({Bytes{0}, Text("image/jpeg"), Bytes{0}, Bytes{3}, Bytes{0}, noise});
    // A 2.3 frame header holds the ID, a plain big-endian size and two flag bytes, so the whole
    // frame is 2024 bytes.
    const Bytes frame = Cat({Text("APIC"), Be32(static_cast<uint32_t>(apicBody.size())), Bytes{0, 0}, apicBody});
    const size_t tagSize = frame.size();
    // The tag size is spread 7 bits per byte: 2024 is 15 × 128 + 104, so the four bytes read 00 00
    // 0F 68.
    const Bytes noisyCover =
        Cat({Text("ID3"), Bytes{3, 0, 0},
             Bytes{static_cast<uint8_t>((tagSize >> 21) & 0x7F), static_cast<uint8_t>((tagSize >> 14) & 0x7F),
                   static_cast<uint8_t>((tagSize >> 7) & 0x7F), static_cast<uint8_t>(tagSize & 0x7F)},
             frame, plainMp3});

    // The tag picture of the OptimFROG sample with its bytes replaced by noise.
    Bytes ofrNoise = ofr;
    // As in SampleCoverJpeg, the picture starts 10 bytes after the item name and runs up to the
    // 32-byte footer; all of it becomes 0x5A.
    const size_t jpegAt = Find(ofrNoise, "cover.jpg") + 10;
    std::fill(ofrNoise.begin() + static_cast<long>(jpegAt), ofrNoise.end() - 32, 0x5A);

    // The tag's picture item claims more bytes than the tag holds.
    Bytes ofrLying = ofr;
    // The item's first 4 bytes, 8 before its key, are its little-endian value length. Written as
    // F0 FF FF 7F, it claims 2,147,483,632 bytes.
    const size_t itemAt = Find(ofrLying, "Cover Art (Front)") - 8;
    ofrLying[itemAt] = 0xF0;
    ofrLying[itemAt + 1] = 0xFF;
    ofrLying[itemAt + 2] = 0xFF;
    ofrLying[itemAt + 3] = 0x7F;

    // The FLAC picture block's data length raised past the file.
    Bytes flacLying = flac;
    const size_t mimeAt = Find(flacLying, "image/png");
    ASSERT_NE(mimeAt, std::string::npos);
    // This points at the big-endian data length; setting its top byte to 0x7F makes the length at
    // least 2,130,706,432.
    const size_t lengthAt = mimeAt + 9 + 4 + 16;  // MIME type, empty description length, four facts
    flacLying[lengthAt] = 0x7F;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* extension;
    };
    // Every case is cut, oversized or filled with noise so that no reader finds a usable picture.
    // Each must fail with E_NOTIMPL and log both the start and the failure line.
    const Case cases[] = {
        {"empty", {}, "mp3"},
        {"id3 tag cut in its picture", Bytes(mp3.begin(), mp3.begin() + 600), "mp3"},
        {"id3 tag size beyond the file", id3Beyond, "mp3"},
        {"apic cover that is no picture", noisyCover, "mp3"},
        {"flac header only", Bytes(flac.begin(), flac.begin() + 20), "flac"},
        {"flac picture length beyond the file", flacLying, "flac"},
        {"ogg page head only", Text("OggS\0\x02"), "ogg"},
        {"tag picture that is no picture", ofrNoise, "ofr"},
        {"tag item with an absurd size", ofrLying, "ofr"},
        {"tag footer only", Bytes(ofr.end() - 32, ofr.end()), "ofr"},
        {"stub without any block", Cat({Text("MZ"), Bytes(70000, 0x77)}), "wv"},
    };
    for (const Case& c : cases) {
        const std::string path = WriteSample(root_, std::string("damaged.") + c.extension, c.bytes);
        for (RequestProtocol via : {RequestProtocol::NamedStream, RequestProtocol::NamelessStream}) {
            // The log length before the request marks where this request's lines begin, so the
            // searches below cannot match lines from an earlier case.
            const size_t logged = root_.DebugOutput().size();
            EXPECT_EQ(Request(path, via, 256), E_NOTIMPL) << c.name << " by " << ProtocolName(via);
            const std::string log = root_.DebugOutput().substr(logged);
            EXPECT_NE(log.find("Peekora: Start processing "), std::string::npos) << c.name << "\n" << log;
            EXPECT_NE(log.find("Peekora: Processing failed\r\n"), std::string::npos) << c.name << "\n" << log;
        }
    }
}

}  // namespace
}  // namespace peekora_test

#endif  // HARKTHUMB_LIBRARY
