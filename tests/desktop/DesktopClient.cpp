// Asks the desktop's own thumbnail clients for thumbnails, so that the tests and the benchmark see
// what a file manager sees:
//   desktop_client gnome FILE...             GNOME's thumbnail factory (large size): can_thumbnail,
//                                            generate (the thumbnailer runs in GNOME's bubblewrap
//                                            sandbox), save, then lookup of the saved thumbnail
//   desktop_client tumbler SECONDS FILE...   tumbler's Thumbnailer1.Queue (flavor large) on the
//                                            session bus, waiting up to SECONDS for every file's
//                                            Ready or Error and the request's Finished
//   desktop_client lookup FILE...            GNOME's factory looks up each file's saved thumbnail
//                                            (large) and checks its Thumb::URI and Thumb::MTime
//   desktop_client run ENTRY SIZE FILE PNG   the .thumbnailer ENTRY's Exec run by hand as the
//                                            desktop runs it, without a sandbox: split by shell
//                                            quoting, %s %i %u %o %% replaced; its exit status
//   desktop_client time RUNS FILE            GNOME's factory generates the thumbnail of FILE RUNS
//                                            times; one line per run with its wall time in ms
// gnome, tumbler and lookup print one line per file, "ok FILE MIME THUMBNAIL" (lookup adds the
// thumbnail's Thumb::MTime) or "failed FILE: why", and exit 0 only when every file has its
// thumbnail; a usage error exits 2.
#define GNOME_DESKTOP_USE_UNSTABLE_API
#include <gio/gio.h>
#include <glib.h>
#include <libgnome-desktop/gnome-desktop-thumbnail.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace peekora_test {
namespace {

// These deleters let the unique_ptr aliases below free GLib strings, objects, errors and variants
// on every return path.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct GObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
struct GErrorDeleter {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
struct GVariantDeleter {
    void operator()(GVariant* v) const {
        if (v) g_variant_unref(v);
    }
};
using UniqueString = std::unique_ptr<char, GFreeDeleter>;
template <typename T>
using UniqueObject = std::unique_ptr<T, GObjectDeleter>;
using UniqueError = std::unique_ptr<GError, GErrorDeleter>;
using UniqueVariant = std::unique_ptr<GVariant, GVariantDeleter>;

// Some failing calls leave the GError null, so a fixed text stands in for the message.
std::string Message(const GError* error) {
    return error ? error->message : "no details";
}

// A file as the desktop names it: its URI, its MIME type from the content sniffing that a file
// manager uses, and its modification time, which the thumbnail records.
struct DesktopFile {
    std::string argument;
    std::string uri;
    std::string mime;
    time_t mtime = 0;
};

// The content type and the modification time are read in one query. The content type becomes a
// MIME type, with application/octet-stream when none is known. The file's URI comes from the same
// GFile, so a relative path becomes an absolute file URI. When the query fails, why is filled in
// and false is returned.
bool Describe(const char* argument, DesktopFile& file, std::string& why) {
    UniqueObject<GFile> gfile(g_file_new_for_commandline_arg(argument));
    UniqueError error;
    GError* raw = nullptr;
    UniqueObject<GFileInfo> info(
        g_file_query_info(gfile.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE "," G_FILE_ATTRIBUTE_TIME_MODIFIED,
                          G_FILE_QUERY_INFO_NONE, nullptr, &raw));
    // The error takes ownership right after the call, so it is freed on the early return as well.
    error.reset(raw);
    if (!info) {
        why = "cannot query the file: " + Message(error.get());
        return false;
    }
    const char* type = g_file_info_get_content_type(info.get());
    UniqueString mime(type ? g_content_type_get_mime_type(type) : nullptr);
    UniqueString uri(g_file_get_uri(gfile.get()));
    file.argument = argument;
    file.uri = uri.get();
    file.mime = mime ? mime.get() : "application/octet-stream";
    file.mtime = static_cast<time_t>(g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_TIME_MODIFIED));
    return true;
}

// One file through the factory as Nautilus drives it; returns the saved thumbnail's path.
bool GnomeThumbnail(GnomeDesktopThumbnailFactory* factory, const DesktopFile& file, std::string& path,
                    std::string& why) {
    if (!gnome_desktop_thumbnail_factory_can_thumbnail(factory, file.uri.c_str(), file.mime.c_str(), file.mtime)) {
        why = "the factory will not thumbnail it (" + file.mime + ")";
        return false;
    }
    GError* raw = nullptr;
    UniqueObject<GdkPixbuf> pixbuf(gnome_desktop_thumbnail_factory_generate_thumbnail(
        factory, file.uri.c_str(), file.mime.c_str(), nullptr, &raw));
    UniqueError error(raw);
    if (!pixbuf) {
        why = "no thumbnail generated (" + file.mime + "): " + Message(error.get());
        return false;
    }
    // GLib requires the error pointer to be null before a call, so raw is cleared before it is
    // reused for the save.
    raw = nullptr;
    if (!gnome_desktop_thumbnail_factory_save_thumbnail(factory, pixbuf.get(), file.uri.c_str(), file.mtime, nullptr,
                                                        &raw)) {
        error.reset(raw);
        why = "the thumbnail was not saved: " + Message(error.get());
        return false;
    }
    UniqueString saved(gnome_desktop_thumbnail_factory_lookup(factory, file.uri.c_str(), file.mtime));
    if (!saved) {
        why = "lookup finds no valid thumbnail after saving";
        return false;
    }
    path = saved.get();
    return true;
}

// The saved thumbnail as Nautilus finds it, with its Thumb::MTime as written.
bool LookupThumbnail(GnomeDesktopThumbnailFactory* factory, const DesktopFile& file, std::string& found,
                     std::string& why) {
    // The Thumb::MTime text is read back from the PNG; "-" stands in when the file cannot be
    // loaded or has no such text.
    UniqueString path(gnome_desktop_thumbnail_factory_lookup(factory, file.uri.c_str(), file.mtime));
    if (!path) {
        why = "no valid thumbnail for its URI and modification time";
        return false;
    }
    UniqueObject<GdkPixbuf> thumbnail(gdk_pixbuf_new_from_file(path.get(), nullptr));
    const char* mtime = thumbnail ? gdk_pixbuf_get_option(thumbnail.get(), "tEXt::Thumb::MTime") : nullptr;
    found = std::string(path.get()) + " " + (mtime ? mtime : "-");
    return true;
}

using FactoryStep = bool (*)(GnomeDesktopThumbnailFactory*, const DesktopFile&, std::string&, std::string&);

// Runs STEP for every file with one large-size factory: "ok FILE MIME RESULT" or "failed FILE: why".
int EachFile(int count, char** arguments, FactoryStep step) {
    UniqueObject<GnomeDesktopThumbnailFactory> factory(
        gnome_desktop_thumbnail_factory_new(GNOME_DESKTOP_THUMBNAIL_SIZE_LARGE));
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        DesktopFile file;
        std::string result, why;
        if (Describe(arguments[i], file, why) && step(factory.get(), file, result, why)) {
            std::printf("ok %s %s %s\n", arguments[i], file.mime.c_str(), result.c_str());
        } else {
            std::printf("failed %s: %s\n", arguments[i], why.c_str());
            ++failed;
        }
    }
    return failed ? 1 : 0;
}

// The Exec key of the "Thumbnailer Entry" group is read and split by shell quoting. Each word's %
// codes are replaced, and the command is run with a PATH search and waited for. Setup failures
// return 2, the child's exit status is returned otherwise, and a child that did not exit normally
// gives 1.
int RunEntry(const char* entry, const char* size, const char* input, const char* output) {
    std::unique_ptr<GKeyFile, void (*)(GKeyFile*)> keys(g_key_file_new(), g_key_file_free);
    GError* raw = nullptr;
    UniqueString exec;
    // If the load fails, raw holds its error and exec stays null. If the load succeeds, raw can
    // hold the error from reading the key.
    if (g_key_file_load_from_file(keys.get(), entry, G_KEY_FILE_NONE, &raw))
        exec.reset(g_key_file_get_string(keys.get(), "Thumbnailer Entry", "Exec", &raw));
    UniqueError error(raw);
    if (!exec) {
        std::fprintf(stderr, "%s: no Exec: %s\n", entry, Message(error.get()).c_str());
        return 2;
    }
    char** words = nullptr;
    raw = nullptr;
    if (!g_shell_parse_argv(exec.get(), nullptr, &words, &raw)) {
        error.reset(raw);
        std::fprintf(stderr, "%s: Exec does not parse: %s\n", entry, Message(error.get()).c_str());
        return 2;
    }
    std::unique_ptr<char*, void (*)(char**)> owned(words, g_strfreev);
    UniqueString uri(g_filename_to_uri(input, nullptr, nullptr));
    std::vector<std::string> expanded;
    for (char** word = words; *word; ++word) {
        std::string out;
        for (const char* p = *word; *p; ++p) {
            // A % at the very end of a word has no code after it and is kept as it is.
            if (*p != '%' || !p[1]) {
                out += *p;
                continue;
            }
            // Codes are replaced inside one word at a time. For example, "-s %s %i %o" with size
            // 256 becomes "-s", "256", the input path and the output path, and a path with spaces
            // stays one argument. An unknown code is dropped together with its %.
            switch (*++p) {
                case 's':
                    out += size;
                    break;
                case 'i':
                    out += input;
                    break;
                case 'u':
                    // If the input cannot be made into a URI, the plain path is used in its place.
                    out += uri ? uri.get() : input;
                    break;
                case 'o':
                    out += output;
                    break;
                case '%':
                    out += '%';
                    break;
                default:
                    break;
            }
        }
        expanded.push_back(out);
    }
    // argv points into the strings of expanded, which must stay unchanged until the spawn returns.
    std::vector<char*> argv;
    for (std::string& word : expanded) argv.push_back(word.data());
    argv.push_back(nullptr);
    int status = 0;
    raw = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                      &raw)) {
        error.reset(raw);
        std::fprintf(stderr, "%s: %s\n", argv[0], Message(error.get()).c_str());
        return 2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The file is described once and a single factory is reused for every run. Thumbnails are only
// generated, never saved. The first failure stops the runs with 1.
int Time(int runs, const char* argument) {
    DesktopFile file;
    std::string why;
    if (!Describe(argument, file, why)) {
        std::fprintf(stderr, "failed %s: %s\n", argument, why.c_str());
        return 1;
    }
    UniqueObject<GnomeDesktopThumbnailFactory> factory(
        gnome_desktop_thumbnail_factory_new(GNOME_DESKTOP_THUMBNAIL_SIZE_LARGE));
    for (int run = 0; run < runs; ++run) {
        GError* raw = nullptr;
        const gint64 start = g_get_monotonic_time();
        UniqueObject<GdkPixbuf> pixbuf(gnome_desktop_thumbnail_factory_generate_thumbnail(
            factory.get(), file.uri.c_str(), file.mime.c_str(), nullptr, &raw));
        const gint64 elapsed = g_get_monotonic_time() - start;
        UniqueError error(raw);
        if (!pixbuf) {
            std::fprintf(stderr, "failed %s (%s): %s\n", argument, file.mime.c_str(), Message(error.get()).c_str());
            return 1;
        }
        // The monotonic clock counts microseconds, so 12,345 prints as 12.3 ms.
        std::printf("%.1f\n", static_cast<double>(elapsed) / 1000.0);
    }
    return 0;
}

// --- tumbler -------------------------------------------------------------------------------------

constexpr const char* kTumblerName = "org.freedesktop.thumbnails.Thumbnailer1";
constexpr const char* kTumblerPath = "/org/freedesktop/thumbnails/Thumbnailer1";

// What the service said about one queued request, filled in by its signals.
struct TumblerRequest {
    guint32 handle = 0;
    bool finished = false;
    bool vanished = false;
    std::set<std::string> ready;
    std::map<std::string, std::string> errors;
    GMainLoop* loop = nullptr;
};

// Every Tumbler signal carries the request handle as its first value, so signals for other
// requests are ignored. Ready adds its URIs to the ready set, Error records "error CODE: message"
// for each URI it lists, and Finished ends the wait.
void OnTumblerSignal(GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant* parameters,
                     gpointer data) {
    auto* request = static_cast<TumblerRequest*>(data);
    guint32 handle = 0;
    g_variant_get_child(parameters, 0, "u", &handle);
    // Signals are dispatched by the main loop, which runs only once Queue has named the handle.
    if (handle != request->handle) return;
    const std::string name = signal;
    if (name == "Ready") {
        GVariantIter* uris = nullptr;
        g_variant_get(parameters, "(uas)", &handle, &uris);
        const char* uri = nullptr;
        while (g_variant_iter_loop(uris, "&s", &uri)) request->ready.insert(uri);
        g_variant_iter_free(uris);
    } else if (name == "Error") {
        GVariantIter* uris = nullptr;
        gint32 code = 0;
        const char* message = nullptr;
        g_variant_get(parameters, "(uasi&s)", &handle, &uris, &code, &message);
        const char* uri = nullptr;
        while (g_variant_iter_loop(uris, "&s", &uri))
            request->errors[uri] = "error " + std::to_string(code) + ": " + message;
        g_variant_iter_free(uris);
    } else if (name == "Finished") {
        request->finished = true;
        g_main_loop_quit(request->loop);
    }
}

// GLib also calls this handler when the name has no owner at the moment the watch starts, so a
// service that is already gone ends the wait at once.
void OnServiceVanished(GDBusConnection*, const char*, gpointer data) {
    auto* request = static_cast<TumblerRequest*>(data);
    request->vanished = true;
    g_main_loop_quit(request->loop);
}

gboolean OnTimeout(gpointer data) {
    // Returning G_SOURCE_REMOVE makes the timer fire once; afterwards its id is no longer valid.
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
}

// Waits until the service owns its name on the bus, as a file manager does when tumblerd was just
// started.
bool WaitForService(GDBusConnection* bus, gint64 deadline) {
    // NameHasOwner is asked every 100 ms until the deadline, and a failed call counts as not
    // owned. The deadline is the same one Tumbler uses for the results, so time spent waiting here
    // is taken from the wait for the results.
    while (g_get_monotonic_time() < deadline) {
        UniqueVariant reply(g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", kTumblerName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
        gboolean owned = FALSE;
        if (reply) g_variant_get(reply.get(), "(b)", &owned);
        if (owned) return true;
        g_usleep(100 * 1000);
    }
    return false;
}

// One deadline covers the whole command. The steps are: connect to the session bus, wait for the
// service, describe the files, subscribe to the service's signals, queue every described file in
// one request, then run the main loop until it is finished, the service goes away or time runs
// out. Each file is then reported as ok or failed.
int Tumbler(int seconds, int count, char** arguments) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
    GError* raw = nullptr;
    UniqueObject<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    UniqueError error(raw);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", Message(error.get()).c_str());
        return 1;
    }
    if (!WaitForService(bus.get(), deadline)) {
        std::fprintf(stderr, "%s did not appear on the session bus within %d s\n", kTumblerName, seconds);
        return 1;
    }

    std::vector<DesktopFile> files;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        DesktopFile file;
        std::string why;
        if (Describe(arguments[i], file, why)) {
            files.push_back(file);
        } else {
            std::printf("failed %s: %s\n", arguments[i], why.c_str());
            ++failed;
        }
    }

    TumblerRequest request;
    std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    request.loop = loop.get();
    // The subscription is made before Queue is called, so no signal for the new handle can be
    // missed. It takes every signal from the service's name on its object path.
    const guint subscription =
        g_dbus_connection_signal_subscribe(bus.get(), nullptr, kTumblerName, nullptr, kTumblerPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, OnTumblerSignal, &request, nullptr);

    GVariantBuilder uris, mimes;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&mimes, G_VARIANT_TYPE("as"));
    for (const DesktopFile& file : files) {
        g_variant_builder_add(&uris, "s", file.uri.c_str());
        g_variant_builder_add(&mimes, "s", file.mime.c_str());
    }
    raw = nullptr;
    // The two arrays must be in the same order, with file i's URI matching its MIME type. "large"
    // and "default" are passed as the flavour and the scheduler.
    UniqueVariant reply(g_dbus_connection_call_sync(bus.get(), kTumblerName, kTumblerPath, kTumblerName, "Queue",
                                                    g_variant_new("(asasssu)", &uris, &mimes, "large", "default", 0u),
                                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &raw));
    error.reset(raw);
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        std::fprintf(stderr, "Queue failed: %s\n", Message(error.get()).c_str());
        return 1;
    }
    g_variant_get(reply.get(), "(u)", &request.handle);

    // A service that leaves the bus (or crashes) ends the wait at once.
    const guint watch = g_bus_watch_name_on_connection(bus.get(), kTumblerName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                                       OnServiceVanished, &request, nullptr);
    // The remaining time is converted from microseconds to milliseconds for the timer. If the
    // deadline has already passed, the loop never runs, no signal is dispatched, and every file is
    // reported as having had no reply within the time limit.
    const gint64 left = deadline - g_get_monotonic_time();
    if (left > 0) {
        const guint timer = g_timeout_add(static_cast<guint>(left / 1000), OnTimeout, loop.get());
        g_main_loop_run(loop.get());
        // The timer is removed only when the loop ended early. If the timer ended it, it has
        // already removed itself.
        if (request.finished || request.vanished) g_source_remove(timer);
    }
    g_bus_unwatch_name(watch);
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);

    // Ready wins over Error for the same URI. The printed path is built from the MD5 of the URI
    // under the user's cache folder; it is not checked to exist.
    for (const DesktopFile& file : files) {
        const auto error = request.errors.find(file.uri);
        if (request.ready.count(file.uri)) {
            UniqueString md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, file.uri.c_str(), -1));
            const std::string name = std::string(md5.get()) + ".png";
            UniqueString path(g_build_filename(g_get_user_cache_dir(), "thumbnails", "large", name.c_str(), nullptr));
            std::printf("ok %s %s %s\n", file.argument.c_str(), file.mime.c_str(), path.get());
            continue;
        }
        if (error != request.errors.end()) {
            std::printf("failed %s: %s (%s)\n", file.argument.c_str(), error->second.c_str(), file.mime.c_str());
        } else {
            std::printf("failed %s: neither Ready nor Error %s (%s)\n", file.argument.c_str(),
                        request.finished   ? "before Finished"
                        : request.vanished ? "before the service left the bus"
                                           : "within the time limit",
                        file.mime.c_str());
        }
        ++failed;
    }
    return failed ? 1 : 0;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: desktop_client gnome FILE...\n"
                 "       desktop_client tumbler SECONDS FILE...\n"
                 "       desktop_client lookup FILE...\n"
                 "       desktop_client run ENTRY SIZE FILE PNG\n"
                 "       desktop_client time RUNS FILE\n");
    return 2;
}

// The whole text must be a decimal number above 0 and below 100000, so "30" gives 30 while "30s",
// "0" and "-5" give 0. Zero doubles as the rejection, which is why callers test the result for
// truth.
int Positive(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (*end == '\0' && value > 0 && value < 100000) ? static_cast<int>(value) : 0;
}

}  // namespace
}  // namespace peekora_test

// Every mode needs at least one argument after its name. tumbler also needs a valid number of
// seconds and at least one file, run takes exactly four arguments and time exactly two; anything
// else prints the usage and exits with 2.
int main(int argc, char** argv) {
    using namespace peekora_test;
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    if (mode == "gnome") return EachFile(argc - 2, argv + 2, GnomeThumbnail);
    if (mode == "lookup") return EachFile(argc - 2, argv + 2, LookupThumbnail);
    if (mode == "tumbler" && argc >= 4 && Positive(argv[2])) return Tumbler(Positive(argv[2]), argc - 3, argv + 3);
    if (mode == "run" && argc == 6) return RunEntry(argv[2], argv[3], argv[4], argv[5]);
    if (mode == "time" && argc == 4 && Positive(argv[2])) return Time(Positive(argv[2]), argv[3]);
    return Usage();
}
