#include "ui/core/widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

void TEditBox::focusInEvent(QFocusEvent* event)
{
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        textOnEntry_ = text();
    QLineEdit::focusInEvent(event);
}

void TEditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit exited();
}

void TEditBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !inputMask().isEmpty()) {
        setText(textOnEntry_);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit enterPressed();
    QLineEdit::keyPressEvent(event);
}

TGradientPanel::TGradientPanel(QColor startColor, QColor endColor, QWidget* parent)
    : QWidget(parent), startColor_(startColor), endColor_(endColor)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TGradientPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(width(), 0, 0, 0);
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter.fillRect(rect(), gradient);
}
