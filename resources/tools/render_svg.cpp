// Renders the pictures listed in an artwork manifest from their SVG sources.
//   render_svg MANIFEST SOURCE_DIR OUTPUT_DIR
// Each manifest line: <svg file relative to SOURCE_DIR> <output path relative to OUTPUT_DIR> <width> <height>
// Blank lines and text after '#' are ignored. The output format follows the file extension.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

namespace {

// One manifest entry. The zero sizes are placeholders that parseLine does not accept.
struct Picture {
    QString source;
    QString output;
    int width = 0;
    int height = 0;
};

// Returns true with isEmpty set for a line to skip, true with picture filled for an entry, and
// false for a malformed line. picture may be partly filled in the last case and must not be used.
bool parseLine(const QString& rawLine, Picture* picture, bool* isEmpty) {
    // Everything from the first '#' on is dropped, so a file name cannot contain one; nor can it
    // contain a blank, since the fields are split at white space.
    const QString line = rawLine.section(QLatin1Char('#'), 0, 0).trimmed();
    *isEmpty = line.isEmpty();
    if (*isEmpty)
        return true;
    const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
    if (fields.size() != 4)
        return false;
    bool widthOk = false;
    bool heightOk = false;
    picture->source = fields[0];
    picture->output = fields[1];
    picture->width = fields[2].toInt(&widthOk);
    picture->height = fields[3].toInt(&heightOk);
    return widthOk && heightOk && picture->width > 0 && picture->height > 0;
}

bool render(const Picture& picture, const QDir& sourceDir, const QDir& outputDir) {
    QSvgRenderer renderer(sourceDir.filePath(picture.source));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_svg: cannot read %s\n", qPrintable(picture.source));
        return false;
    }
    const QString outPath = outputDir.filePath(picture.output);
    // JPEG has no transparency, so such a picture is drawn on white, while other formats keep a
    // transparent background.
    const bool opaque = outPath.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    QImage image(picture.width, picture.height,
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(opaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    renderer.render(&painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    // QImage::save does not create missing folders.
    QDir().mkpath(QFileInfo(outPath).absolutePath());
    if (!image.save(outPath, nullptr, 95)) {
        std::fprintf(stderr, "render_svg: cannot write %s\n", qPrintable(outPath));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Text in an SVG needs the font system, which a plain QCoreApplication does not start.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: render_svg MANIFEST SOURCE_DIR OUTPUT_DIR\n");
        // Exit codes: 2 for wrong arguments, 1 when the manifest cannot be opened or an entry
        // failed, 0 when all went well.
        return 2;
    }
    QFile manifest(args[1]);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "render_svg: cannot open %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir sourceDir(args[2]);
    const QDir outputDir(args[3]);
    QTextStream lines(&manifest);
    int lineNumber = 0;
    bool ok = true;
    while (!lines.atEnd()) {
        // Blank and comment lines count too, so the number in a message matches the line in an
        // editor.
        ++lineNumber;
        Picture picture;
        bool isEmpty = false;
        if (!parseLine(lines.readLine(), &picture, &isEmpty)) {
            std::fprintf(stderr, "%s:%d: expected <svg> <output> <width> <height>\n", qPrintable(args[1]),
                         lineNumber);
            ok = false;
        } else if (!isEmpty) {
            // render stands to the left of && so that it runs even after an earlier failure; the
            // other way round, the first bad picture would stop the rest from being drawn.
            ok = render(picture, sourceDir, outputDir) && ok;
        }
    }
    return ok ? 0 : 1;
}
