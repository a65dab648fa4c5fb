#include "qt_picture.h"

#include <QPainter>

namespace qv::qt {

QtPicture::QtPicture(QWidget* parent) : QWidget(parent), image_(":/picture.png") {}

void QtPicture::paintEvent(QPaintEvent*) {
  // Nothing is filled first: the window's face shows where the picture is transparent.
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(rect(), image_);
}

}  // namespace qv::qt
