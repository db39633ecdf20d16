/*
 * Supplies the program icon as a custom icon engine that reads compiled-in PNG pictures only when
 * a size is first requested and keeps each one per side. Every request from Qt, whether for a
 * size, a pixmap or a paint, goes through fittingSide, which maps the requested size to one of the
 * sides in kSizes. That picture is then scaled down to the requested size.
 */
#include "app/window_icon.h"
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <map>

namespace {
constexpr int kSizes[] = {16, 32, 48, 64, 128, 256};

class ProgramIconEngine : public QIconEngine {
public:
    // Never larger than asked for: a larger picture is scaled down to the size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = fittingSide(size);
        return QSize(side, side).boundedTo(size);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // operator[] inserts a null pixmap on the first request for a side, so the file is read
        // once per side. A read that fails leaves the entry null, and it is read again on the next
        // request.
        QPixmap& kept = pixmaps_[fittingSide(size)];
        if (kept.isNull()) {
            QImageReader reader(QStringLiteral(":/icons/kelvora-%1.png").arg(fittingSide(size)), "png");
            reader.setAutoDetectImageFormat(false);
            kept = QPixmap::fromImage(reader.read());
        }
        // A failed read, an exact match or an empty requested size returns the kept picture
        // unscaled.
        if (kept.isNull() || kept.size() == size || size.isEmpty()) return kept;
        return kept.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : kSizes) sizes.append(QSize(side, side));
        return sizes;
    }
    // The copy takes the cache map with it, so a clone does not read the pictures again.
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("ProgramIconEngine"); }

private:
    // The smallest size at least as large as asked for, else the largest.
    static int fittingSide(const QSize& size) {
        // The larger dimension decides the side. For example, 300x100 wants 300; no listed side
        // reaches that, so 256 is used.
        const int wanted = qMax(size.width(), size.height());
        for (const int side : kSizes)
            if (side >= wanted) return side;
        return kSizes[std::size(kSizes) - 1];
    }
    std::map<int, QPixmap> pixmaps_;
};
}  // namespace

QIcon ProgramIcon() { return QIcon(new ProgramIconEngine); }
