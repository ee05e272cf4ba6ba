// The directory box: its folder-completion popup must not swallow a click meant for the window.
#include "DirectoryBox.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vellora;

TEST(DirectoryBoxTest, AClickBesideTheOpenCompletionReachesTheButtonItLandsOn)
{
    QDialog dialog;
    auto *row = new QHBoxLayout(&dialog);
    const DirectoryBox box = createDirectoryBox(&dialog);
    auto *add = new QPushButton(QStringLiteral("添加"), &dialog);
    row->addWidget(box.edit);
    row->addWidget(add);
    dialog.resize(500, 60);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy clicked(add, &QPushButton::clicked);

    box.edit->setFocus();
    QTest::keyClicks(box.edit, QStringLiteral("/us")); // completes to /usr
    QAbstractItemView *popup = box.edit->completer()->popup();
    // The folder model reads the disk on a thread of its own: ask again until the folders are in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!popup->isVisible())
                box.edit->completer()->complete();
            return popup->isVisible();
        },
        5000))
        << "no completion shown";

    // While it is open the completion holds the mouse: the press reaches the popup, outside its frame.
    const QPoint onButton = add->rect().center();
    QTest::mousePress(popup, Qt::LeftButton, {}, popup->mapFromGlobal(add->mapToGlobal(onButton)));
    QTest::mouseRelease(add, Qt::LeftButton, {}, onButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(clicked.count(), 1) << "the first click on the button was spent closing the completion";

    // A press over another window only closes the completion: that window may be one a modal dialog blocks.
    QPushButton other(QStringLiteral("别处"));
    other.setGeometry(dialog.geometry().right() + 50, dialog.geometry().top(), 120, 40);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    QSignalSpy otherClicked(&other, &QPushButton::clicked);
    box.edit->setFocus();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!popup->isVisible())
                box.edit->completer()->complete();
            return popup->isVisible();
        },
        5000));
    QTest::mousePress(popup, Qt::LeftButton, {},
                      popup->mapFromGlobal(other.mapToGlobal(other.rect().center())));
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(otherClicked.count(), 0);
    EXPECT_EQ(clicked.count(), 1);
}
