#include "DemoControls.h"

#include <algorithm>
#include <vector>

#include <QEvent>

namespace quendel::demo {

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {}

QList<QRadioButton*> TRadioGroup::Items() const {
  return findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
}

int TRadioGroup::ItemIndex() const {
  const QList<QRadioButton*> items = Items();
  for (int i = 0; i < items.size(); ++i) {
    if (items[i]->isChecked()) return i;
  }
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  const QList<QRadioButton*> items = Items();
  if (index < 0 || index >= items.size()) return;
  items[index]->setChecked(true);
}

ControlAligner::ControlAligner(QWidget* container) : QObject(container), container_(container) {
  container->installEventFilter(this);
}

void ControlAligner::Install(QWidget* container) {
  if (container->findChild<ControlAligner*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) {
    return;
  }
  (new ControlAligner(container))->Realign();
}

bool ControlAligner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_ && event->type() == QEvent::Resize) Realign();
  return false;
}

void ControlAligner::Realign() {
  std::vector<QWidget*> top, bottom, right, client;
  for (QWidget* child : container_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QString align = child->property("Align").toString();
    if (align == QLatin1String("top")) top.push_back(child);
    else if (align == QLatin1String("bottom")) bottom.push_back(child);
    else if (align == QLatin1String("right")) right.push_back(child);
    else if (align == QLatin1String("client")) client.push_back(child);
  }
  std::stable_sort(top.begin(), top.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  std::stable_sort(bottom.begin(), bottom.end(),
                   [](QWidget* a, QWidget* b) { return a->y() > b->y(); });
  std::stable_sort(right.begin(), right.end(),
                   [](QWidget* a, QWidget* b) { return a->x() > b->x(); });

  int left = 0;
  int upper = 0;
  int rightEdge = container_->width();
  int lower = container_->height();
  for (QWidget* w : top) {
    w->setGeometry(left, upper, rightEdge - left, w->height());
    upper += w->height();
  }
  for (QWidget* w : bottom) {
    lower -= w->height();
    w->setGeometry(left, lower, rightEdge - left, w->height());
  }
  for (QWidget* w : right) {
    rightEdge -= w->width();
    w->setGeometry(rightEdge, upper, w->width(), std::max(0, lower - upper));
  }
  for (QWidget* w : client) {
    w->setGeometry(left, upper, std::max(0, rightEdge - left), std::max(0, lower - upper));
  }
}

}  // namespace quendel::demo
