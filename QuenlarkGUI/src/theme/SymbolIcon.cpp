#include "theme/SymbolIcon.h"

#include "theme/SymbolCatalog.h"

#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>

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
    prepareDrawing();
    update();
}

void SymbolIcon::setColor(const QColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    m_cache = {};
    emit colorChanged();
    prepareDrawing();
    update();
}

void SymbolIcon::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        prepareDrawing();
}

namespace {

// Tinted drawings by file, size in pixels and colour, shared by every icon:
// a row that changes state draws its new symbol without reading the file
// again. Windows may paint on render threads of their own, and drawings are
// made on the thread pool.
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
// Signalled whenever a drawing made on the pool is in.
QWaitCondition drawingMade;
QHash<DrawnKey, QImage> drawings;
// Drawings asked of the pool: true once one of its threads makes it; one
// not yet started is taken back by the icon that paints first.
QHash<DrawnKey, bool> drawingsAsked;

// The icons' own few threads: a drawing never waits behind other work.
QThreadPool *drawingPool() {
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
        return created;
    }();
    return pool;
}

// The file's drawing, centred in `key.pixels` and painted in `key.color`
// where the drawing covers; null when the file cannot be read.
QImage tintedDrawing(const DrawnKey &key) {
    QSvgRenderer renderer(key.file);
    if (!renderer.isValid())
        return {};
    const QSizeF natural = renderer.defaultSize().isValid() ? QSizeF(renderer.defaultSize()) : QSizeF(key.pixels);
    const QSizeF drawn = natural.scaled(QSizeF(key.pixels), Qt::KeepAspectRatio);
    QImage image(key.pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QSizeF pixels(key.pixels);
    renderer.render(
        &p, QRectF(QPointF((pixels.width() - drawn.width()) / 2.0, (pixels.height() - drawn.height()) / 2.0), drawn));
    // One colour: keep the drawing's coverage, paint it in the key's colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), QColor::fromRgba(key.color));
    p.end();
    image.setDevicePixelRatio(key.ratio);
    return image;
}

void keepDrawing(const DrawnKey &key, const QImage &image) {
    if (image.isNull())
        return;
    if (drawings.size() >= maxDrawings)
        drawings.clear();
    drawings.insert(key, image);
}

} // namespace

// A drawing this icon will paint is made on the thread pool as soon as its
// name, colour and size are known, so that a screen's first frame finds its
// icons drawn rather than reading and drawing each in turn.
void SymbolIcon::prepareDrawing() {
    if (m_file.isEmpty() || qGuiApp == nullptr)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    DrawnKey key{m_file, pixels, m_color.rgba(), ratio};
    {
        QMutexLocker locker(&drawingsLock);
        if (drawings.contains(key) || drawingsAsked.contains(key))
            return;
        drawingsAsked.insert(key, false);
    }
    drawingPool()->start([key = std::move(key)] {
        {
            QMutexLocker locker(&drawingsLock);
            const auto asked = drawingsAsked.find(key);
            if (asked == drawingsAsked.end())
                return;
            *asked = true;
        }
        const QImage image = tintedDrawing(key);
        QMutexLocker locker(&drawingsLock);
        drawingsAsked.remove(key);
        keepDrawing(key, image);
        drawingMade.wakeAll();
    });
}

void SymbolIcon::paint(QPainter *painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty())
        return;
    const DrawnKey key{m_file, pixels, m_color.rgba(), ratio};
    if (!m_file.isEmpty() && (m_cache.isNull() || m_cacheSize != pixels)) {
        QMutexLocker locker(&drawingsLock);
        // One being made on the pool is waited for rather than made twice;
        // one the pool has not started is made here.
        if (const auto asked = drawingsAsked.constFind(key); asked != drawingsAsked.constEnd() && !*asked)
            drawingsAsked.erase(asked);
        while (drawingsAsked.contains(key))
            drawingMade.wait(&drawingsLock);
        if (const auto found = drawings.constFind(key); found != drawings.constEnd()) {
            m_cache = *found;
            m_cacheSize = pixels;
        }
    }
    if (!m_file.isEmpty() && (m_cache.isNull() || m_cacheSize != pixels)) {
        const QImage image = tintedDrawing(key);
        if (!image.isNull()) {
            m_cache = image;
            m_cacheSize = pixels;
            QMutexLocker locker(&drawingsLock);
            keepDrawing(key, image);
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
