// The command line: files made absolute in their order, the French help and
// version texts, and refused options.
#include "shell/arguments.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using Action = shell::CommandLine::Action;

// One row of the table below. The arguments are handed over without the program's name, files is
// the whole expected list in order, and what is printed when a row fails.
struct FilesCase {
    const char *what;
    QStringList arguments;
    QStringList files;
};

TEST(CommandLine, FilesBecomeCleanAbsolutePathsInTheirOrder)
{
    // Nothing creates this folder, so the expected paths come from the text alone.
    // "../autre/y.wmf" drops "scans" and becomes "/home/léa/autre/y.wmf"; the accent must come
    // through unchanged.
    const QString cwd = QStringLiteral("/home/léa/scans");
    const FilesCase cases[] = {
        {"no argument", {}, {}},
        {"relative names, order kept",
         {"b.jpg", "a.bmp", "sous/c.emf"},
         {"/home/léa/scans/b.jpg", "/home/léa/scans/a.bmp", "/home/léa/scans/sous/c.emf"}},
        {"dot segments are resolved as the open dialog's paths are",
         {"./x.jpg", "../autre/y.wmf", "/tmp//z.ico"},
         {"/home/léa/scans/x.jpg", "/home/léa/autre/y.wmf", "/tmp/z.ico"}},
        {"names with spaces and the same file twice",
         {"mon scan.jpg", "mon scan.jpg"},
         {"/home/léa/scans/mon scan.jpg", "/home/léa/scans/mon scan.jpg"}},
        {"after --, a name starting with a dash is a file",
         {"--", "-h", "--version"},
         {"/home/léa/scans/-h", "/home/léa/scans/--version"}},
        {"a file: URL from a desktop is its local path",
         {QUrl::fromLocalFile("/media/clé/photo 1.jpg").toString(QUrl::FullyEncoded)},
         {"/media/clé/photo 1.jpg"}},
        {"the session option a desktop passes on restoring a session is Qt's",
         {"-session", "10d5a3c9e1f1", "a.jpg", "--session", "2b", "b.jpg"},
         {"/home/léa/scans/a.jpg", "/home/léa/scans/b.jpg"}},
        {"after --, -session is a file",
         {"--", "-session", "x"},
         {"/home/léa/scans/-session", "/home/léa/scans/x"}},
    };
    for (const FilesCase &c : cases) {
        // The folder is passed in, so the results don't depend on where the test runs.
        const shell::CommandLine line = shell::parseCommandLine(c.arguments, cwd);
        // Every row expects Open, the one without arguments too: an empty list is no error.
        EXPECT_EQ(line.action, Action::Open) << c.what;
        EXPECT_EQ(line.files, c.files) << c.what;
    }
}

TEST(CommandLine, AFileWhoseNameStartsWithFileColonIsThatFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is created in the folder given as the working directory, so this name exists when
    // it is parsed. The second argument also starts with "file:" but is read as a URL, giving
    // "/tmp/url.jpg".
    QFile odd(dir.filePath(QStringLiteral("file:odd.jpg")));
    ASSERT_TRUE(odd.open(QIODevice::WriteOnly));
    const shell::CommandLine line = shell::parseCommandLine(
        {QStringLiteral("file:odd.jpg"), QStringLiteral("file:/tmp/url.jpg")}, dir.path());
    EXPECT_EQ(line.files, (QStringList{odd.fileName(), QStringLiteral("/tmp/url.jpg")}));
}

TEST(CommandLine, HelpAndVersionAnswerInFrenchWhateverElseIsGiven)
{
    // Help and version must win whether the file name stands before or after the option. The
    // version rows match only the beginning of the number, so a later 1.x still passes.
    const struct {
        QStringList arguments;
        Action action;
        const char *mustContain;
    } cases[] = {
        {{"--help"}, Action::Help, "Utilisation : tramivo"},
        {{"-h"}, Action::Help, "Affiche la version et quitte."},
        {{"photo.jpg", "--help"}, Action::Help, "[fichier...]"},
        {{"--version"}, Action::Version, "Tramivo 1."},
        {{"-v", "photo.jpg"}, Action::Version, "Tramivo "},
    };
    for (const auto &c : cases) {
        const shell::CommandLine line = shell::parseCommandLine(c.arguments, QStringLiteral("/tmp"));
        EXPECT_EQ(line.action, c.action) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(line.text.contains(QString::fromUtf8(c.mustContain))) << line.text.toStdString();
        // The closing newline keeps a terminal's prompt off the last line of text.
        EXPECT_TRUE(line.text.endsWith('\n'));
        EXPECT_TRUE(line.files.isEmpty());
    }
}

TEST(CommandLine, AnUnknownOptionIsRefusedAndNamed)
{
    for (const QString &option : {QStringLiteral("--ouvrir"), QStringLiteral("-x")}) {
        const shell::CommandLine line =
            shell::parseCommandLine({QStringLiteral("photo.jpg"), option}, QStringLiteral("/tmp"));
        EXPECT_EQ(line.action, Action::Error) << option.toStdString();
        // The message names the option without its dashes: for "--ouvrir" the last dash is at 1,
        // so mid(2) gives "ouvrir"; for "-x" it is at 0, giving "x". An option with a dash inside
        // its name would be cut too short here.
        EXPECT_TRUE(line.text.contains(
            QStringLiteral("option inconnue « %1 »").arg(option.mid(option.lastIndexOf('-') + 1))))
            << line.text.toStdString();
        EXPECT_TRUE(line.text.contains(QStringLiteral("tramivo --help")));
        // One bad option discards the whole line, even photo.jpg given before it.
        EXPECT_TRUE(line.files.isEmpty());
    }
}

} // namespace
