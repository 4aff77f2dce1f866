// TerminalRenderItem: the Qt Quick item that draws one terminal surface.
//
// The item measures its font to a cell size, tells the surface its size in
// device pixels, and draws one texture per row inside the surface's padding
// (filled with the background). Only rows the surface marked
// dirty are looked at (the flags are read and cleared in updatePaintNode), and
// a row is painted only when no texture of the previous frame shows the same
// line content with the same cursor and selection (so scrolling paints just
// the new lines). The item asks for a frame only when the surface reports a
// change, at most one per frame (a flood of output at most one per refresh of
// the display, and no more than kFloodFramesPerSecond a second), so an idle
// terminal costs no frames; while
// the item is not shown (invisible, or it or an ancestor at opacity 0: a
// hidden tab) it asks for none and draws what changed once it shows again.
// The wheel scrolls the scrollback (or goes to the child when it takes the
// mouse).
//
// Main thread, except updatePaintNode (render thread, main thread blocked),
// and the surface's redraw handler, which may come from its parse thread
// (it posts the frame request to the main thread). updatePaintNode holds the
// surface's model lock while it reads the rows and paints them without it.
// Detach with setSurface(nullptr) before freeing the surface. The library's
// one public Qt Quick header: it names nothing of the model behind
// quenlark_term.h.
#pragma once

#include "quenlark_term.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace qlt {
class RowPainter;
class Surface;
struct Line;
} // namespace qlt

class TerminalRenderItem : public QQuickItem {
    Q_OBJECT

public:
    explicit TerminalRenderItem(QQuickItem *parent = nullptr);
    ~TerminalRenderItem() override;

    void setSurface(qlt_surface_t surface);
    qlt_surface_t surface() const;
    // Whether the cursor is drawn as focused (filled block).
    void setTerminalFocused(bool focused);

    // What a wheel event sends to the surface: both deltas (wheel notches, or
    // points when precise) and the scroll modifier bits (bit 0 precise, bits
    // 1-3 the momentum phase: 3 while the platform scrolls on by momentum).
    struct WheelScroll {
        double dx = 0;
        double dy = 0;
        int mods = 0;
    };
    static WheelScroll wheelScroll(const QWheelEvent &event);

    QSize cellSizePixels() const { return m_cell; }
    // A flood of output is drawn at the display's pace, at most this often.
    static constexpr int kFloodFramesPerSecond = 60;
    // The time from the start of one frame of a flood to the next's: one
    // refresh of the item's screen, at least 1 / kFloodFramesPerSecond.
    std::chrono::microseconds floodFrameInterval() const;
    // Frames whose nodes were updated, and rows repainted, since creation.
    int framesPainted() const { return m_frames.load(); }
    int rowsPainted() const { return m_rows.load(); }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void updateMetrics();
    void pushSize();
    // The surface changed (any thread).
    void requestFrame();
    // A frame, unless the item is not shown (then once it shows).
    void frameWanted();
    // The surface's output changed the screen: a frame, paced under a flood.
    void outputFrameWanted();
    bool shown() const;
    // Follows the opacity and visibility of the item and its ancestors.
    void watchAncestors();

    // Whether a surface is attached and still exists (a host that frees the
    // surface before detaching it leaves the item blank, not dangling).
    qlt::Surface *liveSurface() const { return m_alive.expired() ? nullptr : m_surface; }

    qlt::Surface *m_surface = nullptr;
    std::weak_ptr<bool> m_alive;
    std::unique_ptr<qlt::RowPainter> m_painter;
    QSize m_cell{8, 16};
    qreal m_dpr = 1;
    bool m_needsFullPaint = true;
    uint64_t m_coloursVersion = ~uint64_t(0); // the screen's colours the painter holds
    std::vector<uint8_t> m_dirty;
    std::vector<uint64_t> m_keys; // per row, the key of the texture its node shows
    QImage m_rowImage;
    std::vector<qlt::Line> m_lines; // per row, the line to paint this frame
    std::atomic<bool> m_framePosted{false};
    // A frame that reads the model anew is on its way: asked for, paced, or
    // waiting for the item to show. Cleared when updatePaintNode starts.
    std::atomic<bool> m_frameOwed{false};
    int m_lastFramePainted = 0, m_lastFrameRows = 0; // rows painted by the last frame, of its rows
    QElapsedTimer m_sinceFrame;                      // from the start of the last frame
    // From update() to the start of the frame it asked for (the window's
    // own wait for its next frame), smoothed; a paced frame is asked for
    // that much ahead of its time.
    QElapsedTimer m_sinceAsked;
    qint64 m_frameDelayUs = 0;
    qint64 m_floodIntervalUs = 1000000 / kFloodFramesPerSecond; // floodFrameInterval(), on the main thread
    bool m_paceScheduled = false;
    bool m_framePending = false; // a change came while the item was not shown
    std::vector<QMetaObject::Connection> m_ancestorWatch;
    std::atomic<int> m_frames{0};
    std::atomic<int> m_rows{0};
};
