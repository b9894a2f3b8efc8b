/*
 * Checks the two steps that turn a command line into the script it runs: isInterpreter judges a
 * program by its path, and scriptArgument picks the script out of the arguments that follow. Both
 * are driven by tables of literal command lines, and the tests create no files and start no
 * processes, so the paths are plain text here. Programs appear both under short names such as gjs
 * and under resolved ones such as gjs-console, because either form can reach these functions and
 * both must give the same kind of answer.
 */
#include "platform/linux/InterpreterScripts.h"

#include <gtest/gtest.h>

using namespace tarnhalt;

// The names a process's executable link shows once the kernel has resolved
// every symbolic link (Debian: python3 -> python3.11, gjs -> gjs-console,
// sh -> dash, java -> /usr/lib/jvm/...), and the names entries use.
TEST(InterpreterScripts, ResolvedInterpreterNamesAreInterpreters)
{
    // A version may follow the base name, as in python3.11, perl5.36.0 or ruby3.1, but other
    // letters make it a different program: perldoc, pythonista, javac and nodemon all begin with
    // an interpreter's name and must be refused. A plain prefix test would therefore fail here.
    // The gjs-console name is accepted whole, yet gjs-console2 is not. The folder plays no part,
    // as the java path below /usr/lib/jvm shows.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/python3", true},
        {"/usr/bin/python3.11", true},
        {"/usr/bin/pypy3", true},
        {"/usr/bin/perl", true},
        {"/usr/bin/perl5.36.0", true},
        {"/usr/bin/ruby", true},
        {"/usr/bin/ruby3.1", true},
        {"/usr/bin/node", true},
        {"/usr/bin/nodejs", true},
        {"/usr/bin/gjs", true},
        {"/usr/bin/gjs-console", true},
        {"/usr/bin/sh", true},
        {"/usr/bin/dash", true},
        {"/usr/bin/bash", true},
        {"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", true},
        {"/usr/bin/javac", false},
        {"/usr/bin/nodemon", false},
        {"/usr/bin/gjs-console2", false},
        {"/usr/bin/perldoc", false},
        {"/usr/bin/pythonista", false},
        {"/usr/bin/gedit", false},
    };
    // EXPECT_EQ goes on after a mismatch, so one run reports every wrong row, each with its path.
    for (const auto& [program, interpreter] : cases)
        EXPECT_EQ(isInterpreter(program), interpreter) << program;
}

// Which arguments are the interpreter's options (and their values), and
// which one is the script; none for inline code, a module or standard input.
TEST(InterpreterScripts, TheScriptIsTheFirstArgumentThatIsNoOption)
{
    // An option with a separate value must take the next word with it: "-W ignore /a.py" gives
    // /a.py, not ignore, while "-Wignore" already holds its value and takes nothing more. Letters
    // can be bundled, so -uc means inline code and -eo makes dash consume errexit. The same letter
    // differs by interpreter: -e is inline code for perl, ruby and node but a plain flag for dash.
    // Once the script is found the scan ends, so a later -c or -e belongs to the script.
    const struct {
        const char* interpreter;
        QStringList arguments;
        const char* script;  // empty: none
    } cases[] = {
        // python
        {"python3", {"/a.py", "-c", "x"}, "/a.py"},
        {"/usr/bin/python3.11", {"-u", "/a.py"}, "/a.py"},
        {"python3.11", {"-W", "ignore", "/a.py"}, "/a.py"},
        {"python3.11", {"-Wignore", "-X", "dev", "/a.py"}, "/a.py"},
        {"python3.11", {"-BEs", "/a.py"}, "/a.py"},
        {"python3.11", {"--check-hash-based-pycs", "never", "a.py"}, "a.py"},
        {"python3.11", {"-c", "import x", "/a.py"}, ""},
        {"python3.11", {"-uc", "import x", "/a.py"}, ""},
        {"python3.11", {"-m", "http.server"}, ""},
        {"python3.11", {"-", "/a.py"}, ""},
        {"python3.11", {}, ""},
        // perl
        {"perl", {"-w", "/t.pl"}, "/t.pl"},
        {"perl5.36.0", {"-I", "/lib", "-Mstrict", "/t.pl"}, "/t.pl"},
        {"perl5.36.0", {"-I/lib", "-0777", "-i.bak", "/t.pl"}, "/t.pl"},
        {"perl5.36.0", {"-x", "/t.pl"}, "/t.pl"},
        {"perl5.36.0", {"-e", "print 1", "/t.pl"}, ""},
        {"perl5.36.0", {"-wle", "print 1"}, ""},
        {"perl5.36.0", {"-E", "say 1"}, ""},
        // ruby
        {"ruby3.1", {"-w", "/r.rb"}, "/r.rb"},
        {"ruby3.1", {"-I", "/lib", "-r", "json", "-C", "/dir", "r.rb"}, "r.rb"},
        {"ruby3.1", {"-rjson", "-Ku", "-W0", "--disable-gems", "/r.rb"}, "/r.rb"},
        {"ruby3.1", {"--encoding", "UTF-8", "-E", "UTF-8", "/r.rb"}, "/r.rb"},
        {"ruby3.1", {"-e", "p 1", "/r.rb"}, ""},
        // node
        {"node", {"/app.js"}, "/app.js"},
        {"nodejs", {"--inspect", "--max-old-space-size=4096", "/app.js", "-e"}, "/app.js"},
        {"nodejs", {"-r", "ts-node/register", "--require", "x", "--title", "t", "/app.ts"}, "/app.ts"},
        {"nodejs", {"--require=x", "/app.js"}, "/app.js"},
        {"nodejs", {"--", "/app.js"}, "/app.js"},
        {"nodejs", {"-e", "1", "/app.js"}, ""},
        {"nodejs", {"-p", "1"}, ""},
        {"nodejs", {"--eval", "1", "/app.js"}, ""},
        {"nodejs", {"--eval=1", "/app.js"}, ""},
        {"nodejs", {"--print=1", "/app.js"}, ""},
        // gjs, as entries name it and as the running process shows it
        {"gjs", {"/app.js"}, "/app.js"},
        {"gjs-console", {"-m", "/usr/bin/gnome-weather"}, "/usr/bin/gnome-weather"},
        {"/usr/bin/gjs-console", {"-I", "/lib", "-I/more", "--include-path", "/lib", "/app.js"}, "/app.js"},
        {"gjs-console", {"--coverage-prefix", "/p", "--coverage-output=/o", "/app.js"}, "/app.js"},
        {"gjs-console", {"--profile=/tmp/p", "-d", "/app.js"}, "/app.js"},
        {"gjs-console", {"-c", "print(1)", "/app.js"}, ""},
        {"gjs-console", {"--command", "print(1)", "/app.js"}, ""},
        {"gjs-console", {"--command=print(1)", "/app.js"}, ""},
        // java: the jar, the main class, the module or the source file
        {"java", {"-jar", "/app.jar", "x"}, "/app.jar"},
        {"/usr/lib/jvm/java-17-openjdk-amd64/bin/java", {"-Xmx1g", "-cp", "/lib/*", "org.Main"}, "org.Main"},
        {"java", {"-Dk=v", "-classpath", "/lib", "--add-opens", "java.base/java.lang=ALL-UNNAMED", "Main"}, "Main"},
        {"java", {"--module-path", "/mods", "-m", "org.app/org.Main"}, "org.app/org.Main"},
        {"java", {"--source", "17", "/Prog.java"}, "/Prog.java"},
        {"java", {"-version"}, ""},
        // sh (dash), bash
        {"sh", {"/s.sh", "-c"}, "/s.sh"},
        {"dash", {"-e", "-x", "/s.sh"}, "/s.sh"},
        {"dash", {"-o", "errexit", "+o", "nounset", "+x", "s.sh"}, "s.sh"},
        {"dash", {"-eo", "errexit", "/s.sh"}, "/s.sh"},
        {"dash", {"--", "/s.sh"}, "/s.sh"},
        {"bash", {"--norc", "--rcfile", "/rc", "/s.sh"}, "/s.sh"},
        {"dash", {"-c", "exec x", "/s.sh"}, ""},
        {"dash", {"-ec", "exec x"}, ""},
        {"dash", {"-s", "/s.sh"}, ""},
        {"bash", {"-"}, ""},
        // not an interpreter
        {"gedit", {"/file.txt"}, ""},
    };
    // The arguments are joined with spaces only for the failure message. The call itself gets them
    // as separate words, so "print 1" stays one argument.
    for (const auto& c : cases)
        EXPECT_EQ(scriptArgument(c.interpreter, c.arguments), QString::fromUtf8(c.script))
            << c.interpreter << " " << c.arguments.join(u' ').toStdString();
}
