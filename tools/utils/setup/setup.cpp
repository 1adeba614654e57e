// setup: a full-screen menu (newt) of the system's configuration tools.  It
// lists the tools that are installed and executable, runs the chosen one with
// the screen handed back to it, and returns to the menu when it ends.  Runs as
// root only.  The tools' folders come from the build (SETUP_ADMIN_DIR,
// SETUP_X11_DIR).
#include "messages.h"

#include <newt.h>

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <libintl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace msg = setup_msg;

struct Tool {
    const char *folder;
    const char *program;
};

// One row per caption of msg::captions, in the same order.
const Tool tools[10] = {
    {SETUP_ADMIN_DIR, "authsetup"},     {SETUP_ADMIN_DIR, "firewallsetup"},
    {SETUP_ADMIN_DIR, "keyboardsetup"}, {SETUP_ADMIN_DIR, "mousesetup"},
    {SETUP_ADMIN_DIR, "networksetup"},  {SETUP_ADMIN_DIR, "printersetup"},
    {SETUP_ADMIN_DIR, "servicesetup"},  {SETUP_ADMIN_DIR, "soundsetup"},
    {SETUP_ADMIN_DIR, "timezonesetup"}, {SETUP_X11_DIR, "xsetup"},
};

std::string tool_path(int row)
{
    return std::string(tools[row].folder) + "/" + tools[row].program;
}

// Runs a tool with no arguments and waits for it; the menu comes back
// whatever the tool's status.
void run_tool(const std::string &path)
{
    pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

int main()
{
    // The locale and the message domain come first, so the captions are
    // translated.
    std::setlocale(LC_ALL, "");
    bindtextdomain(msg::domain, msg::locale_dir);
    textdomain(msg::domain);
    const char *captions[10];
    for (int row = 0; row < 10; ++row)
        captions[row] = gettext(msg::captions[row]);

    if (getuid() != 0) {
        std::fputs(msg::not_root, stderr);
        return 1;
    }

    newtComponent list = newtListbox(2, 1, 10, NEWT_FLAG_RETURNEXIT);
    int listed = 0;
    for (int row = 0; row < 10; ++row) {
        if (access(tool_path(row).c_str(), X_OK) != 0)
            continue;
        newtListboxAppendEntry(list, captions[row], reinterpret_cast<void *>(intptr_t(row)));
        ++listed;
    }

    newtInit();
    newtCls();
    newtPushHelpLine(msg::help_line);
    char title[81];
    int length = std::snprintf(title, sizeof title, msg::title_format, msg::version);
    if (length >= 0 && size_t(length) < sizeof title)
        std::snprintf(title + length, sizeof title - length, "%s", msg::notice);
    newtDrawRootText(0, 0, title);

    newtComponent form = newtForm(nullptr, nullptr, 0);
    newtGrid grid = newtCreateGrid(1, 2);
    newtComponent run_button, quit_button;
    newtGrid buttons = newtButtonBar(const_cast<char *>(msg::run_button), &run_button,
                                     const_cast<char *>(msg::quit_button), &quit_button, nullptr);
    newtGridSetField(grid, 0, 0, NEWT_GRID_COMPONENT, list, 1, 0, 1, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridWrappedWindow(grid, const_cast<char *>(msg::window_title));
    newtGridFree(grid, 1); // the layout is done; the components stay with the form
    newtFormAddComponents(form, list, run_button, quit_button, nullptr);

    for (;;) {
        newtComponent ended_by = newtRunForm(form);
        if (ended_by == quit_button)
            break;
        // An empty list has no current entry; its "row 0" would be no tool.
        if (listed == 0)
            continue;
        int row = int(reinterpret_cast<intptr_t>(newtListboxGetCurrent(list)));
        if (row < 0 || row >= 10)
            continue;
        newtSuspend();
        run_tool(tool_path(row));
        newtResume();
    }

    newtPopWindow();
    newtFormDestroy(form);
    newtFinished();
    return 0;
}
