// Small control classes the main window's layout is made of.
#pragma once

#include <QGroupBox>
#include <QObject>
#include <QRadioButton>
#include <QWidget>

namespace quendel::demo {

// A group box of radio buttons, one per item, whose ItemIndex is the index
// of the checked button among the box's radio buttons in creation order.
class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QList<QRadioButton*> Items() const;
  // -1 when no button is checked.
  int ItemIndex() const;
  // Checks the button at `index`; an index out of range changes nothing.
  void SetItemIndex(int index);
};

// Places a container's children by their "Align" property whenever the
// container changes size: "top" and "bottom" strips keep their height and
// take the full width, "right" strips keep their width, and "client" takes
// what is left. Strips are placed top first, then bottom (the lowest one
// outermost), then right (the rightmost outermost), then the client child.
// Children without the property keep their place and size.
class ControlAligner : public QObject {
  Q_OBJECT

 public:
  // Installs an aligner on `container` and places its children at once.
  static void Install(QWidget* container);
  void Realign();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit ControlAligner(QWidget* container);
  QWidget* container_;
};

}  // namespace quendel::demo
