#include "theme/SymbolIcon.h"

#include "theme/SymbolCatalog.h"

#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>

namespace Quenlark {

SymbolIcon::SymbolIcon(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

void SymbolIcon::setName(const QString &name) {
    if (m_name == name)
        return;
    m_name = name;
    m_file = symbolIconFile(name).value_or(QString());
    m_cache = {};
    emit nameChanged();
    update();
}

void SymbolIcon::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    m_cache = {};
    emit colorChanged();
    update();
}

namespace {

// Tinted drawings by file, size in pixels and colour, shared by every icon:
// a row that changes state draws its new symbol without reading the file
// again. Windows may paint on render threads of their own.
struct DrawnKey {
    QString file;
    QSize pixels;
    QRgb color;
    qreal ratio;
    friend bool operator==(const DrawnKey &, const DrawnKey &) = default;
};

size_t qHash(const DrawnKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.file, key.pixels.width(), key.pixels.height(), key.color, key.ratio);
}

constexpr qsizetype maxDrawings = 512;
QMutex drawingsLock;
QHash<DrawnKey, QImage> drawings;

} // namespace

void SymbolIcon::paint(QPainter *painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const DrawnKey key{m_file, pixels, m_color.rgba(), ratio};
    if (!m_file.isEmpty() && (m_cache.isNull() || m_cacheSize != pixels)) {
        QMutexLocker locker(&drawingsLock);
        if (const auto found = drawings.constFind(key); found != drawings.constEnd()) {
            m_cache = *found;
            m_cacheSize = pixels;
        }
    }
    if (!m_file.isEmpty() && (m_cache.isNull() || m_cacheSize != pixels)) {
        // Read through the image format plugin, which loads the SVG library
        // with the first icon drawn rather than with the application.
        QImageReader reader(m_file, "svg");
        const QSizeF natural = reader.size().isValid() ? QSizeF(reader.size()) : QSizeF(pixels);
        const QSizeF drawn = natural.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
        reader.setScaledSize(drawn.toSize());
        const QImage drawing = reader.read();
        if (!drawing.isNull()) {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.drawImage(QPointF((pixels.width() - drawing.width()) / 2.0, (pixels.height() - drawing.height()) / 2.0),
                        drawing);
            // One colour: keep the drawing's coverage, paint it in `color`.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), m_color);
            p.end();
            image.setDevicePixelRatio(ratio);
            m_cache = image;
            m_cacheSize = pixels;
            QMutexLocker locker(&drawingsLock);
            if (drawings.size() >= maxDrawings)
                drawings.clear();
            drawings.insert(key, image);
        }
    }
    if (m_file.isEmpty() || m_cache.isNull()) {
        const qreal side = std::min(width(), height()) * 0.4;
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(QPointF(width() / 2, height() / 2), side / 2, side / 2);
        return;
    }
    painter->drawImage(QRectF(QPointF(0, 0), size()), m_cache);
}

} // namespace Quenlark
