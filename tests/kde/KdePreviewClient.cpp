// kde_preview_client: asks KDE's preview job for thumbnails as Dolphin does, for the KDE plugin's
// end-to-end test.
//   kde_preview_client previews SIZE OUT_DIR PLUGIN_ID[,PLUGIN_ID...] FILE...
//     One PreviewJob per file, one after the other, with only the plugins named enabled and thumbnails
//     saved to the shared cache (Dolphin's default). Prints per file, tab-separated:
//       ok <file> <MIME type> <OUT_DIR/n.png> <worker>     the picture the job handed out, saved
//       failed <file> <MIME type> - <worker>
//     <worker> lists the process ids of the running thumbnail workers after the file ("-": none),
//     so that the test sees whether a file took the worker down.
//   kde_preview_client plugins
//     One line per thumbnail plugin KDE finds: its identifier, then its MIME types.
// Exit status 0 when every file got a picture, 1 otherwise, 2 for a usage error or a timeout.
#include <KFileItem>
#include <KIO/PreviewJob>
#include <KPluginMetaData>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Process ids of this user's running KIO thumbnail workers, by their command lines.
QString ThumbnailWorkers() {
    QStringList found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        entry.toInt(&number);
        if (!number) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        const QByteArray words = cmdline.readAll();
        if (words.contains("kio/thumbnail") || words.startsWith("thumbnail")) found << entry;
    }
    return found.isEmpty() ? QStringLiteral("-") : found.join(QLatin1Char(','));
}

int Previews(int size, const QString& outDir, const QString& plugin, const QStringList& files) {
    QTextStream out(stdout);
    const QStringList enabled = plugin.split(QLatin1Char(','));
    int status = 0;
    int index = 0;
    for (const QString& file : files) {
        KFileItem item(QUrl::fromLocalFile(file));
        const QString mime = item.mimetype();
        QString saved;
        auto* job = KIO::filePreview(KFileItemList{item}, QSize(size, size), &enabled);
        job->setIgnoreMaximumSize(true);
        QObject::connect(job, &KIO::PreviewJob::gotPreview, [&](const KFileItem&, const QPixmap& pixmap) {
            const QString path = QStringLiteral("%1/%2.png").arg(outDir).arg(++index);
            if (pixmap.toImage().save(path, "PNG")) saved = path;
        });
        QEventLoop loop;
        QObject::connect(job, &KJob::result, &loop, &QEventLoop::quit);
        bool timedOut = false;
        // A backstop for a job that never ends, far beyond the request's own limits.
        QTimer::singleShot(120000, &loop, [&] {
            timedOut = true;
            loop.quit();
        });
        loop.exec();
        if (timedOut) {
            out << "timeout\t" << file << "\t" << mime << Qt::endl;
            return 2;
        }
        out << (saved.isEmpty() ? "failed" : "ok") << "\t" << file << "\t" << mime << "\t"
            << (saved.isEmpty() ? QStringLiteral("-") : saved) << "\t" << ThumbnailWorkers() << Qt::endl;
        if (saved.isEmpty()) status = 1;
    }
    return status;
}

int Plugins() {
    QTextStream out(stdout);
    const auto plugins = KIO::PreviewJob::availableThumbnailerPlugins();
    for (const KPluginMetaData& plugin : plugins) {
        out << plugin.pluginId() << "\t" << plugin.mimeTypes().join(QLatin1Char(';')) << Qt::endl;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("plugins") && args.size() == 1) return Plugins();
    bool sizeOk = false;
    const int size = args.value(1).toInt(&sizeOk);
    if (args.value(0) == QLatin1String("previews") && args.size() >= 5 && sizeOk && size > 0) {
        return Previews(size, args.at(2), args.at(3), args.mid(4));
    }
    std::fprintf(stderr,
                 "usage: kde_preview_client previews SIZE OUT_DIR PLUGIN_ID FILE...\n"
                 "       kde_preview_client plugins\n");
    return 2;
}
