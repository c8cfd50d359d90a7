// One file of a run as the plan decided it, and what converting it gave.
#pragma once

#include "batch/ConvertFile.h"
#include "batch/PageWalk.h"
#include "imagefile/Formats.h"
#include "platform/core/CString.h"

#include <memory>
#include <string>

struct Job {
    CString input;
    CString output;
    std::string earlyFailure;  // known before converting
    bool skip = false;         // -n and the output is complete
    std::string redone = {};   // -n: why the existing output is converted again
    // How the input is read, decided here once (nullptr: standard input,
    // or refused), and what that decision has to say.
    const FileFormat* format = nullptr;
    std::string warning;
    // The page of a file of several that this job converts (--all-pages).
    int page = 0, pages = 1;
    bool frames = false;              // an animation's frames
    std::shared_ptr<CPageWalk> walk;  // the file's pages read in turn, shared by its pages' jobs
    // The animation whose output this job makes a frame of, counted from 0
    // in the run; -1: an output of its own.
    int animation = -1;
};

// How messages name a job's input: a page of several by its number too.
std::string JobName(const Job& job);

struct Outcome {
    std::string failure;  // empty when converted
    ConvertNotes notes;
    bool skipped = false;
    InkPlane frame;  // of an animation's frames, written when all are made
};
