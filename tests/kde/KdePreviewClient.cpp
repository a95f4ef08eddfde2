// kde_preview_client: asks KDE's preview job for thumbnails as Dolphin does, for the KDE plugin's
// end-to-end test.
//   kde_preview_client previews SIZE OUT_DIR PLUGIN_ID[,PLUGIN_ID...] FILE...
//     One PreviewJob per file, one after the other, with only the plugins named enabled and thumbnails
//     saved to the shared cache (Dolphin's default). Prints per file, tab-separated:
//       ok <file> <MIME type> <OUT_DIR/n.png> <worker>     the picture the job handed out, saved
//       failed <file> <MIME type> - <worker>
//     <worker> lists the process ids of the running thumbnail workers after the file ("-": none),
//     so that the test sees whether a file took the worker down.
//   kde_preview_client time SIZE PLUGIN_ID[,PLUGIN_ID...] RUNS FILE
//     RUNS rounds of one preview job for FILE per plugin named, each with only that plugin enabled
//     and the shared cache emptied first, so that a worker makes the thumbnail every time. Prints
//     per job, tab-separated: the plugin, the job's milliseconds, and the resident memory (KiB) of
//     the thumbnail workers afterwards ("-" when none is running).
//   kde_preview_client plugins
//     One line per thumbnail plugin KDE finds: its identifier, then its MIME types.
// Exit status 0 when every file got a picture, 1 otherwise, 2 for a usage error or a timeout.
#include <KFileItem>
#include <KIO/PreviewJob>
#include <KPluginMetaData>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

// Process ids of this user's running KIO thumbnail workers, by their command lines.
QStringList ThumbnailWorkerIds() {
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
    return found;
}

QString ThumbnailWorkers() {
    const QStringList found = ThumbnailWorkerIds();
    return found.isEmpty() ? QStringLiteral("-") : found.join(QLatin1Char(','));
}

// The resident memory of the thumbnail workers together, in KiB ("-": none running).
QString WorkerMemory() {
    const QStringList workers = ThumbnailWorkerIds();
    if (workers.isEmpty()) return QStringLiteral("-");
    qint64 total = 0;
    for (const QString& worker : workers) {
        QFile status(QStringLiteral("/proc/%1/status").arg(worker));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) total += line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return QString::number(total);
}

// Runs one preview job for the item and waits for its end. The picture it hands out goes to
// `picture`; false when the job has not ended after two minutes, far beyond the request's limits.
bool RunPreviewJob(const KFileItem& item, int size, const QStringList& enabled, QPixmap* picture) {
    auto* job = KIO::filePreview(KFileItemList{item}, QSize(size, size), &enabled);
    job->setIgnoreMaximumSize(true);
    QObject::connect(job, &KIO::PreviewJob::gotPreview,
                     [picture](const KFileItem&, const QPixmap& pixmap) { *picture = pixmap; });
    QEventLoop loop;
    QObject::connect(job, &KJob::result, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer::singleShot(120000, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    return !timedOut;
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
        QPixmap picture;
        if (!RunPreviewJob(item, size, enabled, &picture)) {
            out << "timeout\t" << file << "\t" << mime << Qt::endl;
            return 2;
        }
        const QString path = QStringLiteral("%1/%2.png").arg(outDir).arg(++index);
        if (!picture.isNull() && picture.toImage().save(path, "PNG")) saved = path;
        out << (saved.isEmpty() ? "failed" : "ok") << "\t" << file << "\t" << mime << "\t"
            << (saved.isEmpty() ? QStringLiteral("-") : saved) << "\t" << ThumbnailWorkers() << Qt::endl;
        if (saved.isEmpty()) status = 1;
    }
    return status;
}

int Times(int size, const QString& plugins, int runs, const QString& file) {
    QTextStream out(stdout);
    const KFileItem item(QUrl::fromLocalFile(file));
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/thumbnails");
    for (int run = 0; run < runs; ++run) {
        for (const QString& plugin : plugins.split(QLatin1Char(','))) {
            QDir(cache).removeRecursively();
            QPixmap picture;
            QElapsedTimer timer;
            timer.start();
            if (!RunPreviewJob(item, size, QStringList{plugin}, &picture)) return 2;
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (picture.isNull()) {
                std::fprintf(stderr, "no thumbnail of %s from %s\n", qPrintable(file), qPrintable(plugin));
                return 1;
            }
            out << plugin << "\t" << QString::number(ms, 'f', 1) << "\t" << WorkerMemory() << Qt::endl;
        }
    }
    return 0;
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
    bool runsOk = false;
    const int runs = args.value(3).toInt(&runsOk);
    if (args.value(0) == QLatin1String("time") && args.size() == 5 && sizeOk && size > 0 && runsOk && runs > 0) {
        return Times(size, args.at(2), runs, args.at(4));
    }
    std::fprintf(stderr,
                 "usage: kde_preview_client previews SIZE OUT_DIR PLUGIN_ID FILE...\n"
                 "       kde_preview_client time SIZE PLUGIN_ID[,PLUGIN_ID...] RUNS FILE\n"
                 "       kde_preview_client plugins\n");
    return 2;
}
