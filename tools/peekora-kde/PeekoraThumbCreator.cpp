// Peekora's thumbnail plugin for KDE (KIO::ThumbnailCreator, KF5): KDE's thumbnail worker loads
// it and asks it for the files of the MIME types its metadata names. The thumbnail is made in the
// worker's process by Peekora's handlers, through the user's registry; the handlers' fault guard
// and request budget keep a damaged or slow file from taking the long-lived worker down.
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <algorithm>

#include "KdeRequest.h"

class PeekoraThumbCreator : public KIO::ThumbnailCreator {
    Q_OBJECT
public:
    PeekoraThumbCreator(QObject* parent, const QVariantList& args) : KIO::ThumbnailCreator(parent, args) {}

    KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override {
        // The worker hands over a local path, after copying a remote file to a temporary one that
        // keeps its name's extension.
        const QUrl url = request.url();
        if (!url.isLocalFile()) return KIO::ThumbnailResult::fail();
        // The size asked is already in device pixels; Peekora fits the picture's longer side to it.
        const QSize target = request.targetSize();
        const int edge = std::max(target.width(), target.height());
        if (edge <= 0) return KIO::ThumbnailResult::fail();

        peekora::KdePicture picture;
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        if (peekora::MakeKdeThumbnail(path.toStdString(), static_cast<unsigned>(edge), &picture) !=
            peekora::KdeOutcome::kMade) {
            return KIO::ThumbnailResult::fail();
        }
        QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height), QImage::Format_ARGB32);
        if (image.isNull()) return KIO::ThumbnailResult::fail();
        const uint8_t* pixel = picture.bgra.data();
        for (uint32_t y = 0; y < picture.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            for (uint32_t x = 0; x < picture.width; ++x, pixel += 4) line[x] = qRgba(pixel[2], pixel[1], pixel[0], pixel[3]);
        }
        return KIO::ThumbnailResult::pass(image);
    }
};

K_PLUGIN_CLASS_WITH_JSON(PeekoraThumbCreator, "peekorathumbnail.json")

#include "PeekoraThumbCreator.moc"
