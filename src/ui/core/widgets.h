// Thin layers over Qt widgets that give them the behaviour the windows rely on.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

// A label or picture that reports clicks.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// An edit box that reports when the user leaves it for another control of the same window (not when
// the window itself loses the focus to a dialog) and when Enter is pressed. With an edit mask it is
// a masked edit box: Escape restores the text it had when it got the focus and clears the modified
// mark.
class TEditBox : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
signals:
    void exited();
    void enterPressed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString textOnEntry_;
};

// A panel with a horizontal colour gradient that can take the focus.
class TGradientPanel : public QWidget {
    Q_OBJECT
public:
    // The gradient runs from startColor at the right edge to endColor at the left.
    TGradientPanel(QColor startColor, QColor endColor, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startColor_;
    QColor endColor_;
};
