#pragma once

#include <QImage>
#include <QWidget>

namespace qv::qt {

// The main window's decoration: the program's picture (a resource made from
// resources/picture.png) stretched to the widget's box, transparent where the picture is.
class QtPicture final : public QWidget {
 public:
  explicit QtPicture(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
};

}  // namespace qv::qt
