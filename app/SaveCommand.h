#pragma once
// SaveCommand: pictures without windows, for scripts and machines without a display:
//
//   varneska --save OUT FILE            the picture of FILE, written to OUT ("-": standard output)
//   varneska --save-to DIR FILE...      the picture of each FILE, written to DIR/NAME.png
//
// main hands it the command line (CommandLine) before any Qt application exists, so it opens no
// display and loads no platform plugin. Each file, of the operands and of --files-from, is
// plotted by the windows' own run, painted on the picture a new plot window has (PictureHost),
// and written whole or not at all (PictureFile). Files are plotted side by side over the cores
// --jobs gives, on fewer threads where the system will not start as many. On a terminal, one
// line that rewrites itself tells how far it has come (ProgressLine); each failure is one line
// on standard error (ErrorLine). Ctrl+C or SIGTERM ends the runs as
// closing the windows does, and nothing is left half written. SIGHUP and SIGQUIT
// do the same.
//
// Exit status: 0 when every picture was written (or, with --no-clobber, kept), 1 when any
// failed, 2 for a command line it cannot take or a picture that would replace its own data file.
// Stopped by a signal, it cleans up and then dies by that signal, as a shell expects.

namespace varneska {

class CommandLine;

class SaveCommand {
public:
    // Does what the command line (--save or --save-to) asks; the program's exit status.
    static int Run(CommandLine& line);
};

}  // namespace varneska
