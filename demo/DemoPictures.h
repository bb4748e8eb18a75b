// The pictures of the demo program, drawn from pixel maps: the two 16 x 16
// pictures of the window kinds (index 0 a window, 1 a control, with
// transparent pixels around them) and the program icon.
#pragma once

#include <QIcon>
#include <QImage>

namespace quendel::demo {

// Picture `index` (0: a small window, 1: a push button) as a 16 x 16 image
// with an alpha channel; a null image for any other index.
QImage KindPictureImage(int index);
QIcon KindPicture(int index);

// The program icon: a red square with the yellow capitals "HQ", at 16 x 16
// and 32 x 32.
QImage ProgramIconImage(int size);
QIcon ProgramIcon();

}  // namespace quendel::demo
