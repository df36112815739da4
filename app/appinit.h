#pragma once

#include <QObject>
#include <QPoint>

// Application-wide event filter that lets the user drag any widget whose dynamic property
// "canMove" is true by pressing the left mouse button on it.
class AppInit : public QObject {
    Q_OBJECT
public:
    static AppInit* get();
    void installOnApplication();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppInit() = default;

    bool dragging = false;
    QPoint grabOffset;
};
