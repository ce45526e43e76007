#pragma once
// TSplashForm: the borderless picture shown while the program starts.
#include <QPixmap>
#include <QWidget>

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;  // drawn once; every paint only copies it
};
