// The program browser: a window with the programs of the current channel
// list, one row each (number, name).  Selecting a row switches to that
// program, one or two typed digits select a program by number, a double
// click or Return renames a program in place, and the tool bar asks the
// main window to add, edit or cut the current program, moves it up or down
// or closes the browser.  The main window owns the list and hands it over
// whenever it changes; the application makes the window.  GUI thread.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

class ChannelList;
class QLineEdit;
class QMenu;
class channel;
class rcfile;

class telProgramItem : public QTreeWidgetItem
{
  public:
    // The row of a record: its number (or, with number style 2, its
    // channel id) and its name.
    telProgramItem(QTreeWidget *list, channel *c, int numberStyle);
    channel *record() const { return channel_; }
    // Setting the name column renames the record too.
    void setData(int column, int role, const QVariant &value) override;

  private:
    channel *channel_;
};

class telProgramList : public QTreeWidget
{
    Q_OBJECT
  public:
    explicit telProgramList(QWidget *parent = nullptr, const char *name = nullptr);
    void setProgramMenu(QMenu *menu) { programMenu_ = menu; }
    QLineEdit *editor() const { return editor_; }
    // Hides the editor without a signal; its row becomes current.
    void endEditing();

  Q_SIGNALS:
    void channelTextChangedSIGNAL(QTreeWidgetItem *item);

  public Q_SLOTS:
    void keyTimerSLOT();
    void textChangedSLOT(const QString &text);
    void returnPressedSLOT();
    void doubleClickedSLOT(QTreeWidgetItem *item);
    void selectionChangedSLOT(QTreeWidgetItem *item);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    void closeEditor(bool fromReturn);

    int firstDigit_ = -1, secondDigit_ = -1;
    QTimer keyTimer_;
    QLineEdit *editor_;
    QTreeWidgetItem *edited_ = nullptr;
    bool editorClosed_ = false;
    QMenu *programMenu_ = nullptr;
};

class telvanChannelWidget : public QMainWindow
{
    Q_OBJECT
  public:
    explicit telvanChannelWidget(rcfile *config);
    ~telvanChannelWidget() override;

    telProgramList *programList() const { return list_; }
    void setProgramMenu(QMenu *menu);
    // The tool bar's button of that id.
    QAction *button(int id) const;

  public Q_SLOTS:
    void newChannelListSLOT(ChannelList *list);
    void activeChannelChangedSLOT();
    void toggleVisibilitySLOT(QPoint *at);
    void buttonsSLOT(int id);
    void programSelectedSLOT(QTreeWidgetItem *item);
    void channelEditEmitSLOT();
    void moveItemSLOT(int from, int to);

  Q_SIGNALS:
    void channelSelectedSIGNAL();
    void addChannelSIGNAL();
    void editChannelSIGNAL();
    void deleteChannelSIGNAL();
    void copyChannelSIGNAL();
    void pasteChannelSIGNAL();
    void popDown();

  protected:
    void hideEvent(QHideEvent *event) override;

  private:
    void rebuild();
    void selectRow(int index);

    rcfile *config_;
    ChannelList *channels_ = nullptr;
    bool rebuilding_ = false;
    int numberStyle_;
    telProgramList *list_;
    QToolBar *toolBar_;
};
