#pragma once

#include <QLabel>

// A short message that slides up from the bottom edge of its parent to the middle, rests there
// for 1.5 s and deletes itself. Create it on the heap, call showAnimated() once, keep no pointer.
class Toast : public QLabel {
    Q_OBJECT
public:
    static constexpr int SLIDE_MS = 200;
    static constexpr int REST_MS = 1500;
    // The size of the window's short messages.
    static constexpr int WIDTH = 180;
    static constexpr int HEIGHT = 40;

    // Creates a toast on `parent` and shows it.
    static void popUp(QWidget* parent, const QString& text, int width = WIDTH, int height = HEIGHT);

    Toast(QWidget* parent, const QString& text, int width, int height);
    ~Toast() override = default;

    void showAnimated();

public slots:
    void animationFinished();
    void delSelf();

private:
    int x;
    int startY;
    int endY;
};
