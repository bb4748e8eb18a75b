#include "DemoPictures.h"

#include <QPixmap>

namespace quendel::demo {

namespace {

// One character per pixel: '.' transparent, K black, N navy, G grey,
// S silver, W white, R red, Y yellow (the classic 16-colour palette).
QRgb PaletteColour(char c) {
  switch (c) {
    case 'K': return qRgba(0, 0, 0, 255);
    case 'N': return qRgba(0, 0, 128, 255);
    case 'G': return qRgba(128, 128, 128, 255);
    case 'S': return qRgba(192, 192, 192, 255);
    case 'W': return qRgba(255, 255, 255, 255);
    case 'R': return qRgba(255, 0, 0, 255);
    case 'Y': return qRgba(255, 255, 0, 255);
    default: return qRgba(0, 0, 0, 0);
  }
}

QImage FromPixelMap(const char* const rows[16], int scale) {
  QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32);
  for (int y = 0; y < 16 * scale; ++y) {
    for (int x = 0; x < 16 * scale; ++x) {
      image.setPixel(x, y, PaletteColour(rows[y / scale][x / scale]));
    }
  }
  return image;
}

// A window 16 wide and 14 high: grey frame, silver inner edge, a two-row
// navy title bar ending in three caption buttons, a grey line under it,
// a white client area and a black shadow on the right and bottom.
const char* const WindowPicture[16] = {
    "................",
    "GGGGGGGGGGGGGGGK",
    "GSSSSSSSSSSSSSGK",
    "GSNNNNNNNNNNNNGK",
    "GSNNNNNNNWKWKWGK",
    "GSGGGGGGGGGGGGGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "GSWWWWWWWWWWWWGK",
    "KKKKKKKKKKKKKKKK",
    "................",
};

// A push button 16 wide and 10 high with the letters "OK".
const char* const ButtonPicture[16] = {
    "................",
    "................",
    "................",
    "GGGGGGGGGGGGGGGK",
    "GWWWWWWWWWWWWWGK",
    "GWSSSSSSSSSSSSGK",
    "GWSSSSKSSKSSKSGK",
    "GWSSSKSKSKSKSSGK",
    "GWSSSKSKSKKSSSGK",
    "GWSSSKSKSKSKSSGK",
    "GWSSSSKSSKSSKSGK",
    "GWSSSSSSSSSSSSGK",
    "KKKKKKKKKKKKKKKK",
    "................",
    "................",
    "................",
};

// The program icon: yellow block capitals "HQ" on red.
const char* const IconPicture[16] = {
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RYYRRYYRRYYYYYRR",
    "RYYRRYYRYYRRRYYR",
    "RYYRRYYRYYRRRYYR",
    "RYYYYYYRYYRRRYYR",
    "RYYYYYYRYYRYRYYR",
    "RYYRRYYRYYRRYYRR",
    "RYYRRYYRRYYYRYYR",
    "RYYRRYYRRRRRRRYR",
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
    "RRRRRRRRRRRRRRRR",
};

}  // namespace

QImage KindPictureImage(int index) {
  if (index == 0) return FromPixelMap(WindowPicture, 1);
  if (index == 1) return FromPixelMap(ButtonPicture, 1);
  return {};
}

QIcon KindPicture(int index) {
  const QImage image = KindPictureImage(index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

QImage ProgramIconImage(int size) { return FromPixelMap(IconPicture, size >= 32 ? 2 : 1); }

QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(ProgramIconImage(16)));
  icon.addPixmap(QPixmap::fromImage(ProgramIconImage(32)));
  return icon;
}

}  // namespace quendel::demo
