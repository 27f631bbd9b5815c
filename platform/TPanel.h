#pragma once

#include <QWidget>

// A panel: its own colour inside a raised bevel one pixel wide, lit at the top and left. The
// controls it holds are clipped to the area inside the bevel, so neither a control wider than
// that area nor one against its edge at a fractional screen scale paints over the bevel.
class TPanel : public QWidget {
    Q_OBJECT

public:
    explicit TPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clipToInside(QWidget& control) const;
};
