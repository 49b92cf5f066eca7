/*
 * Paints two pixmaps at run time from gradients, simple shapes and a shared tree routine.
 * Positions and sizes are fractions of the requested size, so the pictures scale without image
 * files. Each picture is painted back to front: sky first, trees last.
 */
#include "ui/core/pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// A conifer with its base centred at (x, y).
void DrawTree(QPainter& painter, qreal x, qreal y, qreal height, const QColor& crown)
{
    // With height 100 the trunk is 12 wide and rises 20 above the base.
    const qreal trunkWidth = height * 0.12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(110, 70, 30));
    painter.drawRect(QRectF(x - trunkWidth / 2, y - height * 0.2, trunkWidth, height * 0.2));
    painter.setBrush(crown);
    // For height 100 the tiers span 100 to 39, 78 to 27 and 56 to 15 above the base, with half
    // widths 22, 30 and 38. They overlap each other, and the lowest hides the trunk's top.
    for (int tier = 0; tier < 3; ++tier) {
        const qreal top = y - height + tier * height * 0.22;
        const qreal bottom = y - height * 0.15 - (2 - tier) * height * 0.12;
        const qreal half = height * (0.22 + 0.08 * tier);
        QPainterPath path;
        path.moveTo(x, top);
        path.lineTo(x + half, bottom);
        path.lineTo(x - half, bottom);
        path.closeSubpath();
        painter.drawPath(path);
    }
}

}  // namespace

QPixmap ProgramIcon(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, and the rounded tile leaves the corners unpainted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size);
    sky.setColorAt(0, QColor(128, 255, 255));
    sky.setColorAt(1, QColor(64, 64, 255));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size * 0.15, size * 0.15);
    DrawTree(painter, size / 2.0, size * 0.95, size * 0.85, QColor(20, 120, 40));
    return pixmap;
}

QPixmap TroublePicture(int width, int height)
{
    QPixmap pixmap(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(64, 64, 255));
    sky.setColorAt(0.7, QColor(128, 255, 255));
    painter.fillRect(pixmap.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 230, 120));
    painter.drawEllipse(QPointF(width * 0.8, height * 0.2), height * 0.09, height * 0.09);
    painter.setBrush(QColor(70, 140, 60));
    painter.drawRect(QRectF(0, height * 0.82, width, height * 0.18));
    const QColor crowns[] = {QColor(20, 100, 40), QColor(30, 130, 50), QColor(15, 90, 35)};
    // The bases lie at 0.86 or 0.89 of the height, inside the ground strip that starts at 0.82.
    for (int i = 0; i < 5; ++i) {
        const qreal x = width * (0.1 + 0.2 * i);
        DrawTree(painter, x, height * (0.86 + 0.03 * (i % 2)), height * (0.45 + 0.1 * (i % 3)), crowns[i % 3]);
    }
    return pixmap;
}
