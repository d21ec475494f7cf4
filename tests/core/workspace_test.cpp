/*
 * Checks that data paths are built relative to the working directory, and what createWorkspace
 * does when the sounds entry is absent, an empty folder or a plain file. The outcome is read from
 * the file system and from the global urgentQueue, which is cleared before each case and once more
 * at the end.
 */
#include "core/task_queue.h"
#include "core/workspace.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(Workspace, DataDirIsRelativeToTheWorkingDirectory) {
    EXPECT_EQ(dataDir(), "./quiltra-data");
    EXPECT_EQ(dataPath("db.db"), "./quiltra-data/db.db");
}

TEST(Workspace, SoundsAreQueuedOnlyWhenTheirDirectoryHadToBeCreated) {
    enum class Sounds { Absent, EmptyDirectory, PlainFile };
    struct Case {
        Sounds sounds;
        bool queued;
    };
    for (const Case c : {Case{Sounds::Absent, true}, Case{Sounds::EmptyDirectory, false},
                         Case{Sounds::PlainFile, false}}) {
        TempWorkingDir dir;
        urgentQueue.clear();
        // In the Absent case not even quiltra-data exists, so createWorkspace has to make the
        // parent directory too.
        if (c.sounds != Sounds::Absent) {
            fs::create_directory("quiltra-data");
            if (c.sounds == Sounds::EmptyDirectory)
                fs::create_directory("quiltra-data/sonidos");
            else
                std::ofstream("quiltra-data/sonidos") << "x";
        }

        createWorkspace();

        for (const char* sub : {"img", "facturas", "presupuestos"})
            EXPECT_TRUE(fs::is_directory(fs::path("quiltra-data") / sub)) << sub;
        // This asks for existence, not for a directory, because in the PlainFile case the name is
        // already taken by a file.
        EXPECT_TRUE(fs::exists("quiltra-data/sonidos"));
        const std::vector<Tarea> expected =
            c.queued ? std::vector<Tarea>{{DownloadSounds, 0, ""}} : std::vector<Tarea>{};
        EXPECT_EQ(urgentQueue.snapshot(), expected) << static_cast<int>(c.sounds);
    }
    urgentQueue.clear();
}
