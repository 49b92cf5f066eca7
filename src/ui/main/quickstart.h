// Help > Quick Start: the first minutes with the program in one page, each window's part of it
// reached with F1 from that window.
#pragma once

#include <QDialog>

class QTextBrowser;

class TFmQuickStart : public QDialog {
    Q_OBJECT
public:
    explicit TFmQuickStart(QWidget* parent = nullptr);

    // Shows the page at the part named `part` ("start", "main", "parameters", "states", "drivers",
    // "display", "study"). Over a modal window it opens as that window's child, so it can be read
    // and closed while the window waits.
    void ShowPart(const QString& part);
    // The part shown at the top of the view.
    QString ShownPart() const { return shownPart_; }

    QTextBrowser* Page;

private:
    QString shownPart_;
};
