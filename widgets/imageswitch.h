#pragma once

#include <QString>
#include <QWidget>

// A two-state switch drawn from a pair of pictures. A mouse press toggles it and reports the
// new state; setChecked changes the picture silently.
class ImageSwitch : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isChecked READ isChecked WRITE setChecked)
    Q_PROPERTY(ButtonStyle buttonStyle READ buttonStyle WRITE setButtonStyle)

public:
    enum ButtonStyle : int {
        ButtonStyle_1 = 1, // 87 x 28 pill, "关闭" / "开启"
        ButtonStyle_2 = 2, // 87 x 28 pill, "已关闭" / "已开启"
        ButtonStyle_3 = 3, // 96 x 38 split rectangle, "OFF" / "ON"
    };
    Q_ENUM(ButtonStyle)

    explicit ImageSwitch(QWidget* parent = nullptr);

    bool isChecked() const { return checked; }
    ButtonStyle buttonStyle() const { return style; }
    // Resource path of the picture painted now.
    QString currentPicture() const { return shownPicture; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void checkStateChanged(bool isChecked);

public slots:
    void setChecked(bool isChecked);
    void setButtonStyle(ImageSwitch::ButtonStyle buttonStyle);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString pictureForState() const { return checked ? onPicture : offPicture; }

    bool checked = false;
    ButtonStyle style = ButtonStyle_2;
    QString offPicture = QStringLiteral(":/image/btncheckoff2.png");
    QString onPicture = QStringLiteral(":/image/btncheckon2.png");
    QString shownPicture = offPicture;
};
