// A terminal for tests: a detached tmux session of 80x25 on a private
// server, with a shell in its pane.  Keys go in through send-keys, the
// screen comes out through capture-pane.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TmuxSession
{
  public:
    TmuxSession();
    ~TmuxSession();
    bool ok() const { return started; }

    std::string run(const std::vector<std::string> &arguments); // a tmux command's output
    void type(const std::string &literal);                      // send-keys -l
    void keys(const std::vector<std::string> &names);           // send-keys by key name
    std::string screen();                                       // capture-pane -p
    std::string title();
    // Waits (up to 20 s) until the screen holds the text; false if it never does.
    bool wait_for(const std::string &text);
    bool wait_until(const std::function<bool(const std::string &)> &test);

  private:
    std::string socket;
    bool started = false;
};

// Runs a program with an argument list; its standard output, and its exit
// status in status.
std::string run_program(const std::vector<std::string> &arguments, int *status = nullptr);
