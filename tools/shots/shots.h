#pragma once

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// One screenshot: a small function that builds a window or control, filled
// with sample data; the program shows it, lets it settle and grabs it.
// `shown`, when set, runs after the widget is on screen (to type, focus or
// click) and before the grab. `grab`, when set, takes the picture instead of
// QWidget::grab() (a shot of the whole screen with a modal window open); a
// picture of the whole screen is saved with the screen's size in its name.
struct Shot
{
    QString name;
    QString description;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<void(QWidget *)> shown;
    std::function<QPixmap(QWidget *)> grab = {};
};

// Every shot, in registration order.
QList<Shot> &ShotTable();

// Registers shots from a file's static data:
//   const ShotRegistrar registrar{{u"name"_s, u"what it shows"_s, &makeIt}};
struct ShotRegistrar
{
    ShotRegistrar(std::initializer_list<Shot> shots);
};
