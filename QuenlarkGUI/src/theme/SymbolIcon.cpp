#include "theme/SymbolIcon.h"

#include "theme/SymbolCatalog.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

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

void SymbolIcon::paint(QPainter *painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    if (m_file.isEmpty()) {
        const qreal side = std::min(width(), height()) * 0.4;
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(QPointF(width() / 2, height() / 2), side / 2, side / 2);
        return;
    }
    if (m_cache.isNull() || m_cacheSize != pixels) {
        QSvgRenderer renderer(m_file);
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QSizeF drawn = QSizeF(renderer.defaultSize()).scaled(QSizeF(pixels), Qt::KeepAspectRatio);
        renderer.render(
            &p, QRectF(QPointF((pixels.width() - drawn.width()) / 2, (pixels.height() - drawn.height()) / 2), drawn));
        // One colour: keep the drawing's coverage, paint it in `color`.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), m_color);
        p.end();
        image.setDevicePixelRatio(ratio);
        m_cache = image;
        m_cacheSize = pixels;
    }
    painter->drawImage(QRectF(QPointF(0, 0), size()), m_cache);
}

} // namespace Quenlark
