// Renders the program's SVG icon as square PNG pictures for the desktop's icon theme (build step only).
//
//   render_icon IN.svg OUT_DIR SIZE...   writes OUT_DIR/<SIZE>x<SIZE>/apps/wrenlow.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
  // Must come before the QGuiApplication is made, which loads the platform plugin; offscreen needs
  // no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: render_icon IN.svg OUT_DIR SIZE...\n");
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "render_icon: %s is no SVG picture\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLatin1(argv[i]).toInt();
    // toInt gives 0 for text that is no number, so such an argument ends the run here too;
    // pictures already written stay.
    if (size < 1) return 2;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show wherever the picture draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    // arg replaces both %1 marks, so size 48 gives OUT_DIR/48x48/apps.
    const QString dir = QString::fromLocal8Bit(argv[2]) + QString("/%1x%1/apps").arg(size);
    if (!QDir().mkpath(dir) || !image.save(dir + "/wrenlow.png")) {
      std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
