// A small Qt program for the AT-SPI test stage: two top-level windows of
// one process, of the same size at the same place, told apart only by
// their titles. With an application display name set, Qt titles its X11
// windows "<title> — <display name>" while their accessible names stay
// "<title>": the match of a top-level element to its window by a title
// prefix (as Qt's dialogs need) is what tells them apart.
//
// "Main" holds what the element events are seen with: a check box
// ("Remember"), a button that renames itself ("Rename me" -> "Renamed"),
// and buttons that add a label ("Row N") to a panel and remove the last
// one. "Settings" (a dialog) holds a line edit ("Server") and "Apply".
//   quendel_qt_fixture
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName(QStringLiteral("Quendel Qt fixture"));
  const QRect place(120, 120, 360, 300);

  QWidget main;
  main.setWindowTitle(QStringLiteral("Main"));
  auto* layout = new QVBoxLayout(&main);
  layout->addWidget(new QCheckBox(QStringLiteral("Remember")));
  auto* rename = new QPushButton(QStringLiteral("Rename me"));
  QObject::connect(rename, &QPushButton::clicked, rename, [rename] { rename->setText(QStringLiteral("Renamed")); });
  layout->addWidget(rename);
  auto* add = new QPushButton(QStringLiteral("Add row"));
  auto* remove = new QPushButton(QStringLiteral("Remove row"));
  layout->addWidget(add);
  layout->addWidget(remove);
  auto* rows = new QWidget;
  rows->setAccessibleName(QStringLiteral("Rows"));
  auto* rowsLayout = new QVBoxLayout(rows);
  layout->addWidget(rows);
  int made = 0;
  QObject::connect(add, &QPushButton::clicked, rows, [rows, rowsLayout, &made] {
    auto* row = new QLabel(QStringLiteral("Row %1").arg(++made));
    rowsLayout->addWidget(row);
    row->show();
    // Qt's widgets say nothing of a child added or removed; an application
    // tells its accessibility bridge so, which sends children-changed.
    QAccessibleEvent created(row, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
  });
  QObject::connect(remove, &QPushButton::clicked, rows, [rowsLayout] {
    if (rowsLayout->count() == 0) return;
    QLayoutItem* item = rowsLayout->takeAt(rowsLayout->count() - 1);
    QAccessibleEvent destroyed(item->widget(), QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&destroyed);
    delete item->widget();
    delete item;
  });
  main.setGeometry(place);
  main.show();

  QDialog settings(&main);
  settings.setWindowTitle(QStringLiteral("Settings"));
  auto* form = new QVBoxLayout(&settings);
  auto* server = new QLineEdit;
  server->setAccessibleName(QStringLiteral("Server"));
  form->addWidget(server);
  form->addWidget(new QPushButton(QStringLiteral("Apply")));
  settings.setGeometry(place);
  settings.show();
  return QApplication::exec();
}
