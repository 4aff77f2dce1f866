#pragma once
// SymbolIcon: draws a symbol ("chevron.left") as a one-colour icon of the
// installed icon theme, tinted with `color`; an unknown symbol draws a small
// neutral circle. Sizes are pixels (default 16).

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <qqmlintegration.h>

namespace Quenlark {

class SymbolIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Whether the name resolved to an icon file.
    Q_PROPERTY(bool resolved READ resolved NOTIFY nameChanged)

public:
    explicit SymbolIcon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    bool resolved() const { return !m_file.isEmpty(); }

    void paint(QPainter *painter) override;

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void nameChanged();
    void colorChanged();

private:
    void prepareDrawing();

    QString m_name;
    QString m_file;
    QColor m_color{255, 255, 255, 153};
    QImage m_cache;
    QSize m_cacheSize;
};

} // namespace Quenlark
