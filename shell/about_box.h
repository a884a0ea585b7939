// The About box: the product's name and version, the maker's logo and credit line, and three
// hyperlink labels with the maker's contacts. Created hidden at start-up and only hidden
// again when closed, so it keeps its state for the whole run.
#pragma once

#include <QDialog>

#include "shell/controls.h"
#include "shell/hyperlink_label.h"

class QLabel;
class QPushButton;

namespace mirevant {

class TForm2 : public QDialog {
public:
    explicit TForm2(QWidget* parent = nullptr);
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    // Closes the box.
    void OKButtonClick();
    // Shows the box modally, centred on the screen; returns when it is closed.
    int ShowModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Controls, in declared order. Each carries its name as its object name too, by which
    // tests find it.
    BevelPanel* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QPushButton* OKButton;
    TcwHyperLink* cwHyperLink1;
    TcwHyperLink* cwHyperLink2;
    QLabel* Image1;
    TcwHyperLink* cwHyperLink3;
};

}  // namespace mirevant
