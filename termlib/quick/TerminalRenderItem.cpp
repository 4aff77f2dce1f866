#include "termlib/TerminalRenderItem.h"

#include "RowPainter.h"
#include "Surface.h"

#include <QMetaObject>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <unordered_map>

namespace {

// The scene graph node of the item: the background, one image node per row,
// and the row textures it owns, keyed by what they show. Lives and dies on
// the render thread.
class RowsNode : public QSGNode {
public:
    ~RowsNode() override {
        for (auto &[key, texture] : textures)
            delete texture;
    }
    std::unordered_map<uint64_t, QSGTexture *> textures;
};

// Key of a painted row: the line's content id mixed with its decorations.
uint64_t rowKey(uint64_t contentId, const qlt::RowPainter::Decor &d) {
    uint64_t h = contentId * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](uint64_t v) { h = (h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2))); };
    mix(uint64_t(d.cursorCol + 1));
    mix(uint64_t(d.cursorShape));
    mix(d.focused);
    mix(uint64_t(d.selectFrom + 1));
    mix(uint64_t(d.selectTo + 1));
    mix(d.reverseScreen);
    return h;
}

} // namespace

TerminalRenderItem::TerminalRenderItem(QQuickItem *parent)
    : QQuickItem(parent), m_painter(std::make_unique<qlt::RowPainter>()) {
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton); // buttons belong to the host view; the wheel is ours
}

TerminalRenderItem::~TerminalRenderItem() {
    if (auto *s = liveSurface())
        s->setRedrawHandler({});
}

qlt_surface_t TerminalRenderItem::surface() const { return liveSurface() ? m_surface->handle() : nullptr; }

void TerminalRenderItem::setSurface(qlt_surface_t handle) {
    qlt::Surface *next = handle ? qlt::Surface::from(handle) : nullptr;
    if (next == liveSurface() && next)
        return;
    if (auto *old = liveSurface())
        old->setRedrawHandler({});
    m_surface = next;
    m_alive = next ? next->aliveToken() : std::weak_ptr<bool>();
    m_coloursVersion = ~uint64_t(0);
    if (m_surface) {
        m_surface->setRedrawHandler([this] { requestFrame(); });
        updateMetrics();
        pushSize();
    }
    m_needsFullPaint = true;
    frameWanted();
}

void TerminalRenderItem::requestFrame() {
    // From the surface's parse thread too: one queued call until it ran, and
    // none while a frame is owed already (it reads the model when it comes).
    // The parse thread calls this under the model lock, which updatePaintNode
    // takes only after it cleared m_frameOwed: a change is either in that
    // frame or asks for the next one.
    if (QThread::currentThread() == thread())
        return frameWanted();
    if (m_frameOwed.load() || m_framePosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_framePosted = false;
            outputFrameWanted();
        },
        Qt::QueuedConnection);
}

std::chrono::microseconds TerminalRenderItem::floodFrameInterval() const {
    const QScreen *screen = window() ? window()->screen() : nullptr;
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : kFloodFramesPerSecond;
    return std::chrono::microseconds(qint64(std::ceil(1e6 / std::min(rate, double(kFloodFramesPerSecond)))));
}

void TerminalRenderItem::outputFrameWanted() {
    // A flood (the last frame painted a third of the rows or more) is drawn
    // once per refresh of the display, at most kFloodFramesPerSecond times
    // a second: its frames are all new rows, more of them would only blur,
    // and drawing it as fast as the window can keeps the main thread from
    // the keys and the other terminals. The frame is asked for ahead of its
    // time by the window's usual wait for a frame, so that frames start a
    // refresh apart. Frames the host asks for (input, size) are not paced.
    const bool flooding = m_lastFrameRows > 0 && m_lastFramePainted * 3 >= m_lastFrameRows;
    const qint64 interval = m_floodIntervalUs = floodFrameInterval().count();
    const qint64 since = m_sinceFrame.isValid() ? m_sinceFrame.nsecsElapsed() / 1000 : interval;
    const qint64 wait = interval - since - m_frameDelayUs;
    if (!flooding || wait < 500)
        return frameWanted();
    if (m_paceScheduled)
        return;
    m_paceScheduled = true;
    m_frameOwed = true;
    QTimer::singleShot(std::chrono::milliseconds((wait + 500) / 1000), Qt::PreciseTimer, this, [this] {
        m_paceScheduled = false;
        frameWanted();
    });
}

bool TerminalRenderItem::shown() const {
    if (!isVisible())
        return false;
    for (const QQuickItem *item = this; item; item = item->parentItem())
        if (item->opacity() <= 0)
            return false;
    return true;
}

void TerminalRenderItem::frameWanted() {
    m_frameOwed = true;
    if (!shown()) {
        m_framePending = true; // drawn when it shows again
        return;
    }
    m_framePending = false;
    if (!m_sinceAsked.isValid())
        m_sinceAsked.start();
    update();
}

void TerminalRenderItem::watchAncestors() {
    for (const auto &c : m_ancestorWatch)
        disconnect(c);
    m_ancestorWatch.clear();
    const auto shownMaybeChanged = [this] {
        if (m_framePending && shown())
            frameWanted();
    };
    for (QQuickItem *item = this; item; item = item->parentItem()) {
        m_ancestorWatch.push_back(connect(item, &QQuickItem::opacityChanged, this, shownMaybeChanged));
        m_ancestorWatch.push_back(connect(item, &QQuickItem::visibleChanged, this, shownMaybeChanged));
        if (item != this)
            m_ancestorWatch.push_back(connect(item, &QQuickItem::parentChanged, this, [this] { watchAncestors(); }));
    }
}

void TerminalRenderItem::setTerminalFocused(bool focused) {
    if (auto *s = liveSurface(); s && s->focused() != focused)
        s->setFocus(focused);
}

void TerminalRenderItem::updateMetrics() {
    if (!liveSurface())
        return;
    m_dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    m_cell = m_painter->setFont(m_surface->config(), m_surface->fontSize(), m_dpr);
    m_surface->setContentScale(m_dpr, m_dpr);
    m_surface->setCellSize(uint32_t(m_cell.width()), uint32_t(m_cell.height()));
    m_needsFullPaint = true;
}

void TerminalRenderItem::pushSize() {
    if (!liveSurface())
        return;
    const auto w = uint32_t(std::max(0.0, std::round(width() * m_dpr)));
    const auto h = uint32_t(std::max(0.0, std::round(height() * m_dpr)));
    if (w > 0 && h > 0)
        m_surface->setSize(w, h);
}

void TerminalRenderItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        pushSize();
        m_needsFullPaint = true;
        frameWanted();
    }
}

void TerminalRenderItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        updateMetrics();
        pushSize();
        frameWanted();
    }
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        watchAncestors();
}

void TerminalRenderItem::wheelEvent(QWheelEvent *event) {
    if (!liveSurface())
        return event->ignore();
    const QPointF pos = event->position();
    m_surface->mousePos(pos.x(), pos.y(), 0);
    const WheelScroll scroll = wheelScroll(*event);
    m_surface->mouseScroll(scroll.dx, scroll.dy, scroll.mods);
    event->accept();
}

TerminalRenderItem::WheelScroll TerminalRenderItem::wheelScroll(const QWheelEvent &event) {
    WheelScroll scroll;
    if (!event.pixelDelta().isNull()) {
        scroll.dx = event.pixelDelta().x();
        scroll.dy = event.pixelDelta().y();
        scroll.mods = 1;
    } else {
        scroll.dx = event.angleDelta().x() / 120.0;
        scroll.dy = event.angleDelta().y() / 120.0;
    }
    // The momentum phase code "changed" while the scroll coasts on.
    if (event.phase() == Qt::ScrollMomentum)
        scroll.mods |= 3 << 1;
    return scroll;
}

QSGNode *TerminalRenderItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Before the model is read: what changes from here on asks for another frame.
    m_frameOwed = false;
    m_sinceFrame.start();
    if (m_sinceAsked.isValid()) {
        // A quarter of the interval at most: a frame that waited behind
        // other work says little about the next one's wait.
        const qint64 delay = std::min(m_sinceAsked.nsecsElapsed() / 1000, m_floodIntervalUs / 4);
        m_frameDelayUs = (3 * m_frameDelayUs + delay) / 4;
        m_sinceAsked.invalidate();
    }
    QQuickWindow *win = window();
    if (!liveSurface() || !win) {
        delete old;
        return nullptr;
    }
    // The model is read under its lock (the surface may parse on a thread of
    // its own): the rows to paint are copied, and painted once it is free.
    auto lock = m_surface->lockModel();
    qlt::TermScreen &screen = m_surface->screen();
    const int rows = screen.rows(), cols = screen.cols();
    if (screen.coloursVersion() != m_coloursVersion) {
        // The child set or reset colours: every row, scrollback too, in the new ones.
        m_painter->setColours(screen.colours());
        m_coloursVersion = screen.coloursVersion();
        m_needsFullPaint = true;
    }
    if (screen.underlineColours().size() != m_painter->underlineColourCount())
        m_painter->setUnderlineColours(screen.underlineColours()); // it only grows: rows painted before keep theirs
    // Rows are painted at the font's size and squeezed when 132 columns need more than the width.
    const double squeeze = m_surface->columnScale();
    const qreal cellW = m_cell.width() / m_dpr * squeeze, cellH = m_cell.height() / m_dpr;
    // The rows sit inside the surface's padding; the background fills it.
    const qreal pad = m_surface->padding() / m_dpr;

    // Children: the background, then one image node per row.
    auto *root = static_cast<RowsNode *>(old);
    if (root && root->childCount() != rows + 1) {
        delete root;
        root = nullptr;
    }
    if (!root) {
        root = new RowsNode;
        root->appendChildNode(win->createRectangleNode());
        for (int r = 0; r < rows; ++r)
            root->appendChildNode(win->createImageNode());
        m_needsFullPaint = true;
    }
    auto *background = static_cast<QSGRectangleNode *>(root->firstChild());
    background->setRect(boundingRect());
    background->setColor(QColor::fromRgb(m_painter->resolve(qlt::color::kDefault, false, screen.reverseVideo())));

    // Textures of a full repaint are freed only once every row node holds a
    // new one: setting a node's rect rebuilds its geometry from the texture
    // it still holds.
    std::vector<QSGTexture *> retired;
    if (m_needsFullPaint) {
        // New size or font: nothing painted before fits.
        for (auto &[key, texture] : root->textures)
            retired.push_back(texture);
        root->textures.clear();
        m_keys.assign(size_t(rows), 0);
        screen.markViewMoved();
    }
    const bool repaintAll = m_needsFullPaint;
    m_needsFullPaint = false;
    screen.takeDirty(m_dirty);

    const qlt::Selection &selection = m_surface->selection();
    const int cursorViewRow = screen.cursorRow() + screen.viewOffset();
    const bool showCursor = screen.cursorVisible() && cursorViewRow < rows && !m_surface->closed();
    int painted = 0;
    // Textures of rows that changed are up for reuse by the rows that need them.
    std::unordered_map<uint64_t, QSGTexture *> spare;
    std::vector<uint64_t> wanted(size_t(rows), 0);
    std::vector<qlt::RowPainter::Decor> decors(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        if (!m_dirty[size_t(r)]) {
            wanted[size_t(r)] = m_keys[size_t(r)];
            continue;
        }
        const int64_t absolute = screen.viewRowAbsolute(r);
        qlt::RowPainter::Decor &decor = decors[size_t(r)];
        decor.reverseScreen = screen.reverseVideo();
        decor.focused = m_surface->focused();
        if (showCursor && r == cursorViewRow) {
            decor.cursorCol = screen.cursorCol();
            decor.cursorShape = screen.cursorShape();
        }
        if (selection.active() && absolute >= selection.first().row && absolute <= selection.last().row) {
            decor.selectFrom = absolute == selection.first().row ? selection.first().col : 0;
            decor.selectTo = absolute == selection.last().row ? selection.last().col : cols - 1;
        }
        wanted[size_t(r)] = rowKey(screen.viewRowId(r), decor);
        if (m_keys[size_t(r)] != wanted[size_t(r)]) {
            auto it = root->textures.find(m_keys[size_t(r)]);
            if (it != root->textures.end()) {
                spare.insert(*it);
                root->textures.erase(it);
            }
        }
    }

    // The lines of the rows that need a new texture (not one that shows the same line elsewhere).
    m_lines.resize(size_t(rows));
    std::vector<uint8_t> paint(size_t(rows), 0);
    {
        QSGNode *child = root->firstChild()->nextSibling();
        for (int r = 0; r < rows; ++r, child = child->nextSibling()) {
            const uint64_t key = wanted[size_t(r)];
            if (!repaintAll && key == m_keys[size_t(r)] && static_cast<QSGImageNode *>(child)->texture())
                continue;
            if (spare.count(key))
                continue;
            screen.lineAt(screen.viewRowAbsolute(r), m_lines[size_t(r)]);
            paint[size_t(r)] = 1;
        }
    }
    lock.unlock();

    QSGNode *child = root->firstChild()->nextSibling();
    for (int r = 0; r < rows; ++r, child = child->nextSibling()) {
        auto *node = static_cast<QSGImageNode *>(child);
        node->setRect(QRectF(pad, pad + r * cellH, cols * cellW, cellH));
        node->setFiltering(squeeze < 1 ? QSGTexture::Linear : QSGTexture::Nearest);
        const uint64_t key = wanted[size_t(r)];
        if (!repaintAll && key == m_keys[size_t(r)] && node->texture())
            continue;
        QSGTexture *texture = nullptr;
        if (auto it = spare.find(key); it != spare.end()) {
            texture = it->second; // the same line, painted before in another row
            spare.erase(it);
        } else if (auto done = root->textures.find(key); !paint[size_t(r)] && done != root->textures.end()) {
            texture = done->second; // a spare texture another row of this frame took first
        } else {
            m_painter->paint(m_rowImage, m_lines[size_t(r)], cols, decors[size_t(r)]);
            texture = win->createTextureFromImage(m_rowImage);
            ++painted;
        }
        root->textures[key] = texture;
        node->setTexture(texture);
        node->markDirty(QSGNode::DirtyMaterial);
        m_keys[size_t(r)] = key;
    }
    for (auto &[key, texture] : spare)
        delete texture;
    for (QSGTexture *texture : retired)
        delete texture;
    m_rows += painted;
    ++m_frames;
    m_lastFramePainted = painted;
    m_lastFrameRows = rows;
    return root;
}
