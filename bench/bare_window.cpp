// The start-up baseline: a Qt program that shows one window with one line of text and leaves
// once that text has been drawn (as the program leaves once its first window is drawn).
#include <QApplication>
#include <QLabel>
#include <QTimer>

namespace {
class Line : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Line window(QStringLiteral("Kelvora"));
    window.resize(640, 360);
    window.show();
    return QApplication::exec();
}
