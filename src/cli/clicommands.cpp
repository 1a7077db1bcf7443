/*
 * Holds the table of subcommands and derives from it the lookup by name, the plain help text and
 * the roff manual page, so an entry added to the table shows up in all three. A synopsis may hold
 * several forms separated by newlines; eachForm() splits them for both texts. The help prints the
 * forms as they stand, while the manual passes them through roffForm(), which sets the fonts and
 * leaves the escaping to roffText(). The manual field skips both helpers and must be finished
 * roff.
 */
#include "clicommands.h"

#include "commands.h"

#include <cctype>
#include <cstring>

// One entry a command, in the order of the help (clang-format would pack the table).
// clang-format off
const CliCommand kCliCommands[] = {
    {"format", "FILE [--compact]",
     "the exact bytes the editor saves for FILE",
     "Writes to standard output the bytes the editor saves for the script in\n"
     ".IR FILE ,\n"
     "after the same updates it makes on opening a script.\n"
     "With\n"
     ".BR \\-\\-compact ,\n"
     "the document is written without indentation, as it is uploaded.\n",
     cmdFormat},
    {"import-voice", "FILE...",
     "the list editor's \"F\" button: 8 kHz mono 16-bit PCM, trimmed",
     "Converts each WAV file in place to 8 kHz mono 16\\-bit PCM without the silence at both\n"
     "ends, as the list editor's file button does.\n",
     cmdImportVoice},
    {"upload",
     "--addr ADDRESS [--number NUMBER] FILE\n--profile NAME [--addr ADDRESS] [--number NUMBER] FILE",
     "uploads the script to the voice server and prints the flow's name",
     "Uploads the script in\n"
     ".I FILE\n"
     "to the voice server at\n"
     ".I ADDRESS\n"
     "and prints the name the server gives the flow.\n"
     "With\n"
     ".BR \\-\\-profile ,\n"
     "the address is that of the server profile\n"
     ".I NAME\n"
     "(with\n"
     ".BR \\-\\-addr ,\n"
     "the profile is made or its address changed, for the editor too), and an upload the server\n"
     "answers with status 200 is recorded for the profile: time, script path, flow name, digest\n"
     "and the exact bytes sent.\n",
     cmdUpload},
    {"history", "[--profile NAME] [--json]\n--profile NAME --diff N FILE",
     "the recorded uploads of the server profiles, newest first",
     "Lists the recorded uploads, newest first, one tab\\-separated line each: time, profile,\n"
     "record number, flow name, digest, script path.\n"
     "A profile's records are numbered from 1 in the order they were made; a number never\n"
     "changes.\n"
     "With\n"
     ".BR \\-\\-diff ,\n"
     "prints what the script in\n"
     ".I FILE\n"
     "changes against record\n"
     ".I N\n"
     "of the profile, as\n"
     ".B diff\n"
     "does; status 1 when they differ.\n",
     cmdHistory},
    {"rollback", "--profile NAME N",
     "sends a recorded upload's exact bytes to the profile again",
     "Sends the exact bytes of record\n"
     ".I N\n"
     "of the server profile\n"
     ".I NAME\n"
     "to its server again and records that as a new record.\n",
     cmdRollback},
    {"call", "--addr ADDRESS --exten EXTENSION --flow NAME",
     "has the voice server place a test call running an uploaded flow",
     "Asks the voice server at\n"
     ".I ADDRESS\n"
     "to place a test call to\n"
     ".I EXTENSION\n"
     "that runs the uploaded flow\n"
     ".IR NAME .\n",
     cmdCall},
    {"lint", "FILE [--json]",
     "the script's findings; status 1 with any error",
     "Prints one line per finding of the script's check, as the editor's check tab lists them,\n"
     "and looks for the voice files beside the script and in its recording path.\n"
     "With\n"
     ".BR \\-\\-json ,\n"
     "the findings are printed as one JSON array.\n"
     "The exit status is 1 when any finding is an error.\n",
     cmdLint},
    {"simulate", "FILE [--path]",
     "an offline run of the branch rules over inputs on standard input",
     "Runs the script from its start node over the inputs on standard input, one a line as the\n"
     "voice server hands them over: recognised text with its prefix (\\fBF\\fR, \\fBE\\fR,\n"
     "\\fBS\\fR, \\fBP\\fR), keys (\\fBD12\\fR when the terminator was pressed, \\fBd12\\fR when\n"
     "not) or a completion reason (\\fBTIMEOUT()\\fR, \\fBDONE(...)\\fR); empty lines and lines\n"
     "beginning with \\fB#\\fR are skipped.\n"
     "For each input it shows every branch in matching order and why it did or did not match.\n"
     "With\n"
     ".BR \\-\\-path ,\n"
     "only the nodes entered are printed, one a line.\n",
     cmdSimulate},
    {"test", "SCRIPT [CASES] [--junit FILE] [--coverage]",
     "runs the script's saved conversations and checks each takes its path",
     "Runs the saved conversations of\n"
     ".I CASES\n"
     "(by default the file beside\n"
     ".I SCRIPT\n"
     "named after it with the suffix\n"
     ".BR .cases.json )\n"
     "through the branch rules and checks that each enters the nodes its path names, in order.\n"
     "A failure names the case and the first step where the path parts, with the branch\n"
     "verdicts that led there.\n"
     "With\n"
     ".BR \\-\\-junit ,\n"
     "the results are written as JUnit XML to\n"
     ".IR FILE ;\n"
     "with\n"
     ".BR \\-\\-coverage ,\n"
     "the line \\fBlinks covered\\fR \\fIN\\fR/\\fIM\\fR follows, and every link no case takes, one a line.\n"
     "The exit status is 1 when a case does not take its path, 2 when the case file cannot be\n"
     "read.\n",
     cmdTest},
    {"diff", "A B [--json] [--positions]\n--textconv FILE",
     "what changed from script A to B, by meaning; one line per fact of FILE for git",
     "Prints what changed from the script in\n"
     ".I A\n"
     "to the one in\n"
     ".IR B ,\n"
     "thing by thing: nodes by id, links by source and target, knowledge\\-base classes and\n"
     "prompts by id, intent categories by their id (those without one by name), and the\n"
     "settings key by key; one line per change, or a JSON document with\n"
     ".BR \\-\\-json .\n"
     "Node moves are shown only with\n"
     ".BR \\-\\-positions .\n"
     "The exit status is 0 when the scripts mean the same and 1 when they differ.\n"
     "With\n"
     ".BR \\-\\-textconv ,\n"
     "prints one line per fact of\n"
     ".IR FILE ,\n"
     "for git's textconv.\n",
     cmdDiff},
    {"merge", "BASE OURS THEIRS -o OUT [--report FILE]",
     "the three-way merge of scripts, also as git's merge driver",
     "Merges the changes from\n"
     ".I BASE\n"
     "to\n"
     ".I THEIRS\n"
     "into\n"
     ".I OURS\n"
     "and writes the result to\n"
     ".I OUT\n"
     "as the editor saves it.\n"
     "A field both sides changed differently, or a thing one side removed and the other changed,\n"
     "is a conflict: our side is kept, the conflicts are listed on standard error and in the\n"
     "report file\n"
     "(\\fIOUT\\fB.conflicts\\fR, or the \\fB\\-\\-report\\fR file), and the exit status is 1.\n"
     "A clean merge removes a report an earlier merge left there.\n",
     cmdMerge},
    {"prompts", "SCRIPT [--csv | --script]",
     "every voice file the script names, with its text, status and length",
     "Lists one line per place a voice file is named (an element's prompt lists and the\n"
     "knowledge base's), with the file's text, whether it is there in 8 kHz mono 16\\-bit PCM,\n"
     "and its length, looked up where the check looks.\n"
     "With\n"
     ".BR \\-\\-csv ,\n"
     "the table is written as UTF\\-8 CSV with a byte\\-order mark and a header row; with\n"
     ".BR \\-\\-script ,\n"
     "as the recording script for the voice talent: one numbered line per distinct file, with\n"
     "its text and where it is used.\n",
     cmdPrompts},
    {"import-recordings", "SCRIPT DIR [--to FOLDER] [--force]",
     "converts a folder of recordings into the voice files the script names",
     "For every voice file the script names, converts the file of that name in\n"
     ".I DIR\n"
     "(letter case ignored) as\n"
     ".B import\\-voice\n"
     "does, into the script's folder or\n"
     ".IR FOLDER ;\n"
     "a file already there is kept unless\n"
     ".BR \\-\\-force .\n"
     "Prints one line per file.\n"
     "The exit status is 0 when every named file is there afterwards, 1 otherwise.\n",
     cmdImportRecordings},
    {"replace",
     "FILE PATTERN REPLACEMENT [--regex] [--ignore-case] [--scope SCOPES] [-o OUT] [--dry-run]",
     "replaces a text across the script's descriptions, prompt texts, conditions and knowledge base",
     "Replaces\n"
     ".I PATTERN\n"
     "(a plain text, or with\n"
     ".B \\-\\-regex\n"
     "a regular expression whose groups\n"
     ".B $1\n"
     "\\&... the replacement may use) by\n"
     ".I REPLACEMENT\n"
     "in the scopes named by\n"
     ".B \\-\\-scope\n"
     "(a comma\\-separated list of\n"
     ".BR flow ,\n"
     ".BR kb ,\n"
     ".BR synonym ,\n"
     ".B files\n"
     "or\n"
     ".BR all ;\n"
     "by default the flow, the knowledge base and the synonym groups), and prints each change as\n"
     ".IB ELEMENT \" \" field: \" old \" -> \" new .\n"
     "Values keep their kinds and forms.\n"
     "The script is written to\n"
     ".I OUT\n"
     "when given, else back to\n"
     ".IR FILE ;\n"
     "with\n"
     ".B \\-\\-dry\\-run\n"
     "nothing is written.\n"
     "The exit status is 1 when nothing matched.\n",
     cmdReplace},
    {"export", "FILE OUT.svg|OUT.png [--scale S]",
     "a picture of the flow, as the canvas draws it",
     "Draws the flow of the script in\n"
     ".I FILE\n"
     "as the editor's canvas draws it into\n"
     ".IR OUT ,\n"
     "an SVG file (one group per node and per link) or a PNG file by its suffix, at scale\n"
     ".I S\n"
     "(above 0, at most 16; 1 when left out). The drawing is done by\n"
     ".BR talvane\\-export ,\n"
     "installed in\n"
     ".IR /usr/lib/talvane ,\n"
     "on the offscreen platform: no display is needed.\n",
     cmdExport},
};
// clang-format on
const int kCliCommandCount = int(sizeof kCliCommands / sizeof kCliCommands[0]);

// Compares the whole name, letter case included, so a shortened command is not found. The result
// points into the static table: it stays valid for the whole run and the caller must not free it.
// An unknown name gives nullptr, which the caller has to check; name itself must not be null, as
// strcmp reads it.
const CliCommand *findCliCommand(const char *name)
{
    for (const CliCommand &c : kCliCommands) {
        if (std::strcmp(c.name, name) == 0)
            return &c;
    }
    return nullptr;
}

namespace {

// The forms of a command, one a line.
template <typename F> void eachForm(const CliCommand &c, F &&f)
{
    // Cuts the synopsis at its newlines and calls f once for each piece, without the newline. "A B
    // [--json] [--positions]\n--textconv FILE" gives two calls, the second with "--textconv FILE".
    // A synopsis with no newline gives one call, and an empty one still gives one, with an empty
    // string.
    const char *p = c.synopsis;
    while (true) {
        const char *end = std::strchr(p, '\n');
        f(end ? std::string(p, end) : std::string(p));
        // Tested after the call, because the last form has no newline behind it and would be lost
        // if the loop ended on finding none.
        if (!end)
            break;
        p = end + 1;
    }
}

// A dash as roff prints it: a minus sign, which a reader can copy into a shell.
std::string roffText(const std::string &text)
{
    std::string out;
    for (char ch : text) {
        // Puts a backslash before a dash, so "import-voice" becomes "import\-voice", and before a
        // backslash, which would otherwise begin a roff escape. Text that already is roff must not
        // pass through here, or its escapes would be escaped a second time.
        if (ch == '-' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out;
}

// A command's form in roff: options bold, placeholders in italics, the rest as it stands.
std::string roffForm(const std::string &form)
{
    // Reads the form from left to right, taking one run or one character per round. "[--profile
    // NAME]" becomes "[", then "\fB\-\-profile\fR", a space, "\fINAME\fR" and "]". Each font
    // change is closed with \fR within its own run, so brackets and bars between the runs stay in
    // the roman font.
    std::string out;
    size_t i = 0;
    while (i < form.size()) {
        // Made unsigned because isupper() and isalnum() are undefined for negative values, which a
        // plain char can hold for a byte above 127.
        const unsigned char ch = static_cast<unsigned char>(form[i]);
        size_t j = i;
        // An option runs over dashes, letters and digits, so the inner dash of "--ignore-case"
        // does not end it; a space or a bracket does. This test comes first, as a dash would
        // otherwise fall to the last branch and the name after it would lose its bold font.
        if (ch == '-') {
            while (j < form.size()
                   && (form[j] == '-' || std::isalnum(static_cast<unsigned char>(form[j]))))
                ++j;
            out += "\\fB" + roffText(form.substr(i, j - i)) + "\\fR";
        } else if (std::isupper(ch)) {
            // A placeholder is a run of capitals and digits that starts with a capital. In
            // "OUT.svg|OUT.png" each OUT is set in italics, while ".svg", "|" and ".png" go
            // through the last branch. The run holds neither a dash nor a backslash, so it needs
            // no escaping.
            while (j < form.size()
                   && (std::isupper(static_cast<unsigned char>(form[j]))
                       || std::isdigit(static_cast<unsigned char>(form[j]))))
                ++j;
            out += "\\fI" + form.substr(i, j - i) + "\\fR";
        } else {
            out += roffText(std::string(1, form[i]));
            j = i + 1;
        }
        // Each branch leaves j beyond i: the two runs accept at least the character that selected
        // them, and the last branch steps by one. A new branch must keep to this, or the loop
        // would not end.
        i = j;
    }
    return out;
}

} // namespace

// Builds the text for a terminal, so forms and summaries go in without roff escapes.
std::string cliHelpText()
{
    std::string out = "usage: talvane-cli COMMAND ARGUMENTS...\n"
                      "       talvane-cli --help | --version | --manpage\n\ncommands:\n";
    for (const CliCommand &c : kCliCommands) {
        eachForm(c, [&](const std::string &form) {
            out += "  " + std::string(c.name) + " " + form + "\n";
        });
        // Added after all the forms, so a command with two of them, such as diff, gets two usage
        // lines and then one summary.
        out += "      " + std::string(c.summary) + "\n";
    }
    out += "\noptions:\n"
           "  --help      this text\n"
           "  --version   the version of talvane-cli\n"
           "  --manpage   the manual page talvane-cli(1), in roff\n"
           "\nA script FILE may be a pipe, or - for standard input (not for simulate, which\n"
           "reads its inputs there). Exit status 0 on success, 1 on failure, 2 on a usage\n"
           "error; messages go to standard error.\n";
    return out;
}

// Assembles the page from top to bottom; the order of the appends is the order of its sections.
// roff knows a request only by the dot at the start of a line, so each piece has to end with a
// newline before the next one begins. Both arguments must be non-null.
std::string cliManualPage(const char *version, const char *releaseDate)
{
    // The title line has to come before the sections. The date and the version are placed inside
    // quoted arguments as they are, so neither may contain a double quote, which would end its
    // argument early.
    std::string out = ".TH TALVANE-CLI 1 \"" + std::string(releaseDate) + "\" \"Talvane " + version
                      + "\" \"User Commands\"\n";
    // The form "name \- description" on this section's line is what the manual index behind whatis
    // and apropos reads.
    out += ".SH NAME\n"
           "talvane\\-cli \\- the document, voice and server operations of the Talvane editor, "
           "without its window\n"
           ".SH SYNOPSIS\n";
    // Lives outside the loop over the commands, so a break goes before every form on the page but
    // the very first. Without the breaks roff would fill the forms into one running paragraph.
    bool first = true;
    for (const CliCommand &c : kCliCommands) {
        eachForm(c, [&](const std::string &form) {
            if (!first)
                out += ".br\n";
            first = false;
            // The entry for rollback comes out as "\fBtalvane\-cli rollback\fR \fB\-\-profile\fR
            // \fINAME\fR \fIN\fR". The command name goes through roffText() because names such as
            // import-voice hold a dash.
            out += "\\fBtalvane\\-cli " + roffText(c.name) + "\\fR " + roffForm(form) + "\n";
        });
    }
    // These options are no entries of the table and are written by hand here, in the OPTIONS
    // section and in cliHelpText(); the three places have to agree. The leading break parts them
    // from the last command.
    out += ".br\n\\fBtalvane\\-cli\\fR \\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR | "
           "\\fB\\-\\-manpage\\fR\n";
    out += ".SH DESCRIPTION\n"
           ".B talvane\\-cli\n"
           "gives script designers the operations of the\n"
           ".BR talvane (1)\n"
           "editor for their own scripts and pipelines.\n"
           "It reads and writes call scripts exactly as the editor does.\n"
           "A script is read from a regular file, from a pipe (a named FIFO, or the shell's\n"
           "\\fB<(git show HEAD:flow.json)\\fR), or from standard input for\n"
           ".B \\-\n"
           "(but for\n"
           ".BR simulate ,\n"
           "which reads its inputs there), at most 512 MiB each way; a device or a folder is\n"
           "refused.\n"
           ".SH COMMANDS\n";
    for (const CliCommand &c : kCliCommands) {
        // .TP takes the next output line as the tag and the text after it as the indented body, so
        // the forms must come before the manual text.
        out += ".TP\n";
        // Starts anew for each command, unlike first above: the first form is the tag that .TP
        // opened, and each further one needs .TQ to become another tag over the same body.
        bool firstForm = true;
        eachForm(c, [&](const std::string &form) {
            if (!firstForm)
                out += ".TQ\n";
            firstForm = false;
            out += "\\fB" + roffText(c.name) + "\\fR " + roffForm(form) + "\n";
        });
        // Goes in unchanged, so it must have its dashes escaped and end with a newline; otherwise
        // the .TP or .SH that follows would stand in the middle of a line and be printed as text.
        out += c.manual;
    }
    out += ".SH OPTIONS\n"
           ".TP\n.B \\-\\-help\n"
           "Prints the commands and their arguments, and exits.\n"
           ".TP\n.B \\-\\-version\n"
           "Prints the version, and exits.\n"
           ".TP\n.B \\-\\-manpage\n"
           "Prints this manual page in roff, and exits.\n";
    out += ".SH ENVIRONMENT\n"
           ".TP\n"
           ".B TALVANE_KEY\n"
           "The voice server's access key for\n"
           ".B upload\n"
           "and\n"
           ".BR call .\n"
           "When it is unset, the key stored by the editor is used.\n"
           "The key is never taken from the command line, and a server reply that repeats it is "
           "printed with\n"
           ".B ***\n"
           "in its place.\n"
           ".TP\n"
           ".B XDG_CONFIG_HOME\n"
           "Where the editor's settings folder\n"
           ".I vxsoft\n"
           "lies instead of\n"
           ".IR ~/.config .\n"
           ".SH EXIT STATUS\n"
           "0 on success, 1 on failure, 2 on a usage error. Messages go to standard error.\n"
           ".SH SEE ALSO\n"
           ".BR talvane (1),\n"
           ".BR git (1)\n";
    return out;
}
