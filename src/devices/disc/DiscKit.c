/* The libraries' order of inclusion matters: libisofs needs the fixed-size
   integer types, libisoburn the other two. */
#include <stdint.h>

#include <libisofs/libisofs.h>

#include <libburn/libburn.h>

#include <libisoburn/libisoburn.h>

#include "DiscKit.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct dk_message {
    int found;
    int rank;
    int code;
    char text[BURN_MSGS_MESSAGE_LEN];
};

struct dk_drive {
    struct burn_drive_info* info;
    struct burn_drive* drive;
    struct burn_disc* disc;
    struct burn_write_opts* options;
    char volume_id[33];
    struct dk_message message;
};

static pthread_once_t initialized_once = PTHREAD_ONCE_INIT;
static int initialized;
static char initialize_error[1024];

/* The libraries keep one message queue for the process and do not say which
   drive a message is about. Calls that may leave messages hold this lock and
   hand what the queue holds at their end to their drive; messages that
   arrive between calls come from a recording or erase running on a library
   thread, and go to its drive when only one runs. */
static pthread_mutex_t messages_lock;
static int messages_depth;
static dk_drive* background[8];
static int background_count;

/* libburn's write thread marks the drive idle before it is done with it: on
   a stdio drive it still frees and resets the drive's buffer afterwards, so
   a call on the drive that comes in between (the session's activation, a
   read, a release and the next grab, which reuses the drive's slot) finds
   the buffer gone under it. The thread's last message, which libburn files
   after that, counts it out here, and a recording's finish waits for it
   before it touches the drive again. */
#define WRITE_THREAD_ENDED 0x00020178
static int write_threads;

static void initialize_once(void) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&messages_lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    /* Names on disc are UTF-8 whatever the process locale says: tests and
       CI run in the C locale, where the default would be ASCII. */
    if (!isoburn_initialize(initialize_error, 0)) return;
    iso_set_local_charset("UTF-8", 0);
    burn_msgs_set_severities("DEBUG", "NEVER", "brimvel: ");
    initialized = 1;
}

int dk_initialize(void) {
    pthread_once(&initialized_once, initialize_once);
    return initialized;
}

const char* dk_charset(void) {
    return iso_get_local_charset(0);
}

static int severity_of(char* name) {
    int number = 0;
    burn_text_to_sev(name, &number, 0);
    return number;
}

/* The first of the most severe messages names the cause; what follows is
   mostly its consequences. */
static void keep(struct dk_message* slot, int code, const char* text, int rank) {
    if (slot->found && rank <= slot->rank) return;
    slot->found = 1;
    slot->rank = rank;
    slot->code = code;
    snprintf(slot->text, sizeof slot->text, "%s", text);
}

/* Failures and refusals are kept; of the rest only the end of a write
   thread counts. */
static void drain(dk_drive* drive) {
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int error = 0, os_errno = 0;
    const int sorry = severity_of((char*)"SORRY");
    while (burn_msgs_obtain("ALL", &error, message, &os_errno, severity) == 1) {
        if (error == WRITE_THREAD_ENDED && write_threads > 0) --write_threads;
        const int rank = severity_of(severity);
        if (drive && rank >= sorry) keep(&drive->message, error, message, rank);
    }
}

int dk_write_threads(void) {
    if (!dk_initialize()) return 0;
    pthread_mutex_lock(&messages_lock);
    dk_drive* owner = background_count == 1 ? background[0] : NULL;
    drain(owner);
    const int running = write_threads;
    pthread_mutex_unlock(&messages_lock);
    return running;
}

/* Waits up to a minute for the write threads to end; 0 when one did not. */
static int wait_for_write_threads(void) {
    for (int waited = 0; waited < 6000; ++waited) {
        if (dk_write_threads() == 0) return 1;
        usleep(10000);
    }
    return 0;
}

static void enter(void) {
    pthread_mutex_lock(&messages_lock);
    if (messages_depth++ == 0) drain(background_count == 1 ? background[0] : NULL);
}

static void leave(dk_drive* drive) {
    if (--messages_depth == 0) drain(drive);
    pthread_mutex_unlock(&messages_lock);
}

/* A failure of the glue's own, kept like the libraries' messages. */
static void note(dk_drive* drive, const char* text) {
    enter();
    drain(drive);
    keep(&drive->message, 0, text, severity_of((char*)"FAILURE"));
    leave(drive);
}

static void run_in_background(dk_drive* drive, int on) {
    enter();
    drain(background_count == 1 ? background[0] : NULL);
    int found = 0;
    while (found < background_count && background[found] != drive) ++found;
    if (on && found == background_count && background_count < 8) {
        background[background_count++] = drive;
    } else if (!on && found < background_count) {
        background[found] = background[--background_count];
    }
    leave(drive);
}

int dk_drive_take_message(dk_drive* drive, int* code, char* text, size_t size) {
    enter();
    drain(drive);
    int found = drive->message.found;
    if (found) {
        *code = drive->message.code;
        snprintf(text, size, "%s", drive->message.text);
    }
    memset(&drive->message, 0, sizeof drive->message);
    leave(drive);
    return found;
}

dk_drive* dk_drive_grab(const char* address, int load, char* reason, size_t size) {
    if (!dk_initialize()) {
        snprintf(reason, size, "The disc libraries cannot start: %s", initialize_error);
        return NULL;
    }
    dk_drive* drive = calloc(1, sizeof *drive);
    if (!drive) {
        snprintf(reason, size, "Out of memory");
        return NULL;
    }
    struct burn_drive_info* info = NULL;
    char copy[BURN_DRIVE_ADR_LEN];
    snprintf(copy, sizeof copy, "%s", address);
    enter();
    /* Bit 0 of the flags loads the tray. */
    int grabbed = isoburn_drive_aquire(&info, copy, load ? 1 : 0) > 0;
    leave(drive);
    if (!grabbed) {
        if (info) burn_drive_info_free(info);
        int code = 0;
        if (!dk_drive_take_message(drive, &code, reason, size)) snprintf(reason, size, "%s cannot be grabbed", address);
        free(drive);
        return NULL;
    }
    drive->info = info;
    drive->drive = info[0].drive;
    return drive;
}

/* The test knob: a recording holds once it has read `pause_at` bytes of
   the files added while the knob was set, until the knob is let go or the
   recording is cancelled or ends. */
static pthread_mutex_t pause_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t pause_change = PTHREAD_COND_INITIALIZER;
static int64_t pause_at = -1;
static int64_t pause_read;
static int pause_recording;
static int pause_held;

void dk_pause_at(int64_t bytes) {
    pthread_mutex_lock(&pause_lock);
    pause_at = bytes;
    pause_held = 0;
    pthread_cond_broadcast(&pause_change);
    pthread_mutex_unlock(&pause_lock);
}

void dk_pause_release(void) {
    dk_pause_at(-1);
}

int dk_pause_wait(int timeout_ms) {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += (long)(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&pause_lock);
    int result = 0;
    while (!pause_held && result != ETIMEDOUT) result = pthread_cond_timedwait(&pause_change, &pause_lock, &deadline);
    int held = pause_held;
    pthread_mutex_unlock(&pause_lock);
    return held;
}

static int pause_armed(void) {
    pthread_mutex_lock(&pause_lock);
    int armed = pause_at >= 0;
    pthread_mutex_unlock(&pause_lock);
    return armed;
}

static void pause_recording_set(int on) {
    pthread_mutex_lock(&pause_lock);
    pause_recording = on;
    pause_read = 0;
    pthread_cond_broadcast(&pause_change);
    pthread_mutex_unlock(&pause_lock);
}

static void pause_pass(size_t count) {
    pthread_mutex_lock(&pause_lock);
    while (pause_recording && pause_at >= 0 && pause_read >= pause_at) {
        pause_held = 1;
        pthread_cond_broadcast(&pause_change);
        pthread_cond_wait(&pause_change, &pause_lock);
    }
    pause_read += (int64_t)count;
    pthread_mutex_unlock(&pause_lock);
}

/* A stream that reads another one through the pause knob. */
static IsoStream* gated(IsoStream* stream) {
    return stream->data;
}

static int gate_open(IsoStream* stream) {
    return iso_stream_open(gated(stream));
}

static int gate_close(IsoStream* stream) {
    return iso_stream_close(gated(stream));
}

static off_t gate_size(IsoStream* stream) {
    return iso_stream_get_size(gated(stream));
}

static int gate_read(IsoStream* stream, void* buffer, size_t count) {
    pause_pass(count);
    return iso_stream_read(gated(stream), buffer, count);
}

static int gate_repeatable(IsoStream* stream) {
    return iso_stream_is_repeatable(gated(stream));
}

static void gate_id(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
    iso_stream_get_id(gated(stream), fs_id, dev_id, ino_id);
}

static void gate_free(IsoStream* stream) {
    iso_stream_unref(gated(stream));
}

static int gate_update_size(IsoStream* stream) {
    return iso_stream_update_size(gated(stream));
}

static IsoStreamIface gate_class = {
    1,       "user",    gate_open,        gate_close, gate_size, gate_read, gate_repeatable,
    gate_id, gate_free, gate_update_size, NULL,       NULL,      NULL};

/* Puts `node`'s content behind the pause knob: a new file node of the same
   name and attributes takes its place. */
static int gate_file(IsoDir* parent, const char* name, IsoNode* node) {
    IsoStream* gate = calloc(1, sizeof *gate);
    if (!gate) return 0;
    IsoStream* inner = iso_file_get_stream((IsoFile*)node);
    iso_stream_ref(inner);
    gate->class = &gate_class;
    gate->refcount = 1;
    gate->data = inner;
    iso_node_take(node);
    IsoFile* file = NULL;
    int result = iso_tree_add_new_file(parent, name, gate, &file) >= 0;
    if (result) {
        IsoNode* made = (IsoNode*)file;
        iso_node_set_permissions(made, iso_node_get_permissions(node));
        iso_node_set_uid(made, iso_node_get_uid(node));
        iso_node_set_gid(made, iso_node_get_gid(node));
        iso_node_set_mtime(made, iso_node_get_mtime(node));
        iso_node_set_atime(made, iso_node_get_atime(node));
        iso_node_set_ctime(made, iso_node_get_ctime(node));
    } else {
        iso_stream_unref(gate);
    }
    iso_node_unref(node);
    return result;
}

static void drop_prepared(dk_drive* drive) {
    if (drive->disc) {
        /* A writer held by the knob would never see the cancel. */
        pause_recording_set(0);
        isoburn_cancel_prepared_write(drive->drive, NULL, 0);
        burn_disc_free(drive->disc);
        drive->disc = NULL;
    }
    if (drive->options) {
        burn_write_opts_free(drive->options);
        drive->options = NULL;
    }
}

void dk_drive_release(dk_drive* drive, int eject) {
    if (!drive) return;
    enter();
    drop_prepared(drive);
    isoburn_drive_release(drive->drive, eject);
    burn_drive_info_free(drive->info);
    leave(NULL);
    free(drive);
}

int dk_drive_profile(dk_drive* drive, char* name) {
    int profile = 0;
    char text[80] = "";
    enter();
    if (burn_disc_get_profile(drive->drive, &profile, text) <= 0) profile = 0;
    leave(drive);
    if (name) memcpy(name, text, sizeof text);
    return profile;
}

int dk_drive_random_access(dk_drive* drive) {
    return isoburn_needs_emulation(drive->drive) > 0;
}

enum dk_status dk_drive_status(dk_drive* drive) {
    enter();
    enum burn_disc_status status = isoburn_disc_get_status(drive->drive);
    leave(drive);
    switch (status) {
        case BURN_DISC_EMPTY:
            return DK_NO_MEDIUM;
        case BURN_DISC_BLANK:
            return DK_BLANK;
        case BURN_DISC_APPENDABLE:
            return DK_APPENDABLE;
        case BURN_DISC_FULL:
            return DK_FULL;
        default:
            return DK_UNUSABLE;
    }
}

int dk_drive_sessions(dk_drive* drive) {
    enter();
    int count = 0;
    struct isoburn_toc_disc* disc = isoburn_toc_drive_get_disc(drive->drive);
    if (disc) {
        isoburn_toc_disc_get_sessions(disc, &count);
        isoburn_toc_disc_free(disc);
    }
    leave(drive);
    return count;
}

int64_t dk_drive_next_sector(dk_drive* drive) {
    int start = 0, next = 0;
    enter();
    int found = isoburn_disc_track_lba_nwa(drive->drive, NULL, 0, &start, &next) > 0;
    leave(drive);
    return found ? next : -1;
}

int64_t dk_drive_free_sectors(dk_drive* drive) {
    enter();
    off_t bytes = isoburn_disc_available_space(drive->drive, NULL);
    leave(drive);
    return bytes > 0 ? (int64_t)(bytes / 2048) : 0;
}

int dk_drive_knows_profile(dk_drive* drive, int profile) {
    int count = 0;
    int profiles[64];
    char current[64];
    enter();
    int listed = burn_drive_get_all_profiles(drive->drive, &count, profiles, current) > 0;
    leave(drive);
    for (int i = 0; listed && i < count; ++i)
        if (profiles[i] == profile) return 1;
    return 0;
}

int dk_drive_erasable(dk_drive* drive) {
    enter();
    int erasable = isoburn_disc_erasable(drive->drive) > 0;
    leave(drive);
    return erasable;
}

int dk_drive_ready(dk_drive* drive) {
    enum dk_status status = dk_drive_status(drive);
    return status == DK_BLANK || status == DK_APPENDABLE || status == DK_FULL;
}

static int read_image(dk_drive* drive, int blank) {
    struct isoburn_read_opts* options = NULL;
    if (isoburn_ropt_new(&options, 0) <= 0) return 0;
    /* Rock Ridge keeps names whole and is read first; Joliet next. */
    int extensions = isoburn_ropt_noiso1999 | isoburn_ropt_noaaip | isoburn_ropt_noacl | isoburn_ropt_noea;
    if (blank) extensions |= isoburn_ropt_pretend_blank;
    isoburn_ropt_set_extensions(options, extensions);
    isoburn_ropt_set_default_perms(options, getuid(), getgid(), 0600);
    enter();
    drop_prepared(drive);
    int result = isoburn_read_image(drive->drive, options, NULL);
    leave(drive);
    isoburn_ropt_destroy(&options, 0);
    return result > 0;
}

int dk_image_reset(dk_drive* drive) {
    return read_image(drive, 1);
}

int dk_image_import(dk_drive* drive) {
    return read_image(drive, 0);
}

static IsoDir* folder_at(IsoImage* image, const char* folder) {
    IsoNode* node = NULL;
    if (iso_tree_path_to_node(image, folder, &node) != 1 || iso_node_get_type(node) != LIBISO_DIR) return NULL;
    return (IsoDir*)node;
}

int dk_image_add_folder(dk_drive* drive, const char* folder, const char* name) {
    IsoImage* image = isoburn_get_attached_image(drive->drive);
    if (!image) return 0;
    int result = 0;
    enter();
    IsoDir* parent = folder_at(image, folder);
    if (parent) {
        IsoNode* existing = NULL;
        if (iso_dir_get_node(parent, name, &existing) == 1) {
            result = iso_node_get_type(existing) == LIBISO_DIR;
        } else {
            IsoDir* made = NULL;
            result = iso_tree_add_new_dir(parent, name, &made) >= 0;
            if (result) iso_node_set_permissions((IsoNode*)made, 0700);
        }
    }
    leave(drive);
    iso_image_unref(image);
    return result;
}

int dk_image_add_file(dk_drive* drive, const char* folder, const char* source, const char* name) {
    IsoImage* image = isoburn_get_attached_image(drive->drive);
    if (!image) return 0;
    int result = 0;
    enter();
    IsoDir* parent = folder_at(image, folder);
    if (parent) {
        /* A file stored again (an index rewritten by every backup) takes the
           place of the one an earlier session left. */
        IsoNode* existing = NULL;
        if (iso_dir_get_node(parent, name, &existing) == 1) iso_node_remove(existing);
        IsoNode* added = NULL;
        result = iso_tree_add_new_node(image, parent, name, source, &added) >= 0;
        if (result && pause_armed() && iso_node_get_type(added) == LIBISO_FILE) result = gate_file(parent, name, added);
    }
    leave(drive);
    iso_image_unref(image);
    return result;
}

void dk_image_set_volume_id(dk_drive* drive, const char* label) {
    snprintf(drive->volume_id, sizeof drive->volume_id, "%s", label);
}

/* Starts libisofs writing the image; `recording` lets the pause knob hold it. */
static int prepare(dk_drive* drive, int joliet, int recording) {
    drop_prepared(drive);
    IsoImage* image = isoburn_get_attached_image(drive->drive);
    if (!image) return 0;
    if (drive->volume_id[0]) iso_image_set_volume_id(image, drive->volume_id);
    iso_image_unref(image);
    struct isoburn_imgen_opts* options = NULL;
    if (isoburn_igopt_new(&options, 0) <= 0) return 0;
    isoburn_igopt_set_extensions(options, isoburn_igopt_rockridge | (joliet ? isoburn_igopt_joliet : 0));
    isoburn_igopt_set_level(options, 3);
    isoburn_igopt_set_relaxed(options, isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_long_names);
    isoburn_igopt_set_sort_files(options, 1);
    pause_recording_set(recording);
    int result = isoburn_prepare_disc(drive->drive, &drive->disc, options);
    isoburn_igopt_destroy(&options, 0);
    if (result <= 0) {
        pause_recording_set(0);
        drive->disc = NULL;
        return 0;
    }
    return 1;
}

static int64_t prepared_sectors(dk_drive* drive) {
    int sessions = 0, tracks = 0;
    struct burn_session** session = burn_disc_get_sessions(drive->disc, &sessions);
    if (sessions < 1) return -1;
    struct burn_track** track = burn_session_get_tracks(session[sessions - 1], &tracks);
    if (tracks < 1) return -1;
    return burn_track_get_sectors(track[0]);
}

int64_t dk_image_sectors(dk_drive* drive, int joliet) {
    enter();
    int64_t sectors = prepare(drive, joliet, 0) ? prepared_sectors(drive) : -1;
    drop_prepared(drive);
    leave(drive);
    return sectors;
}

static int start_recording(dk_drive* drive, int joliet, int close_disc, int64_t limit) {
    if (!prepare(drive, joliet, 1)) return 0;
    int64_t start = dk_drive_next_sector(drive);
    int64_t sectors = prepared_sectors(drive);
    if (start < 0 || sectors < 0) {
        drop_prepared(drive);
        return 0;
    }
    if (limit > 0 && start + sectors > limit) {
        char text[160];
        snprintf(text, sizeof text, "The session needs %lld sectors, but only %lld are free on the disc",
                 (long long)sectors, (long long)(limit - start));
        note(drive, text);
        drop_prepared(drive);
        return 0;
    }
    drive->options = burn_write_opts_new(drive->drive);
    if (!drive->options) {
        drop_prepared(drive);
        return 0;
    }
    burn_write_opts_set_perform_opc(drive->options, 0);
    /* Random-access media get their sessions from libisoburn's emulated
       table of contents; only real discs are left open by the drive. */
    burn_write_opts_set_multi(drive->options, !close_disc && !dk_drive_random_access(drive));
    burn_write_opts_set_underrun_proof(drive->options, 1);
    char reasons[BURN_REASONS_LEN];
    if (burn_write_opts_auto_write_type(drive->options, drive->disc, reasons, 0) == BURN_WRITE_NONE) {
        note(drive, reasons);
        drop_prepared(drive);
        return 0;
    }
    run_in_background(drive, 1);
    isoburn_disc_write(drive->options, drive->disc);
    /* libburn marks the drive busy before it returns; an idle drive means
       it refused the run (another one still going on), which it reports
       only as a message. */
    if (burn_drive_get_status(drive->drive, NULL) == BURN_DRIVE_IDLE) {
        run_in_background(drive, 0);
        drop_prepared(drive);
        return -1;
    }
    ++write_threads;
    return 1;
}

int dk_record_start(dk_drive* drive, int joliet, int close_disc, int64_t limit) {
    /* The thread of a cancelled run ends a moment after the drive reads idle,
       and libburn refuses a new run until then: try again for a while. */
    for (int tries = 0; tries < 50; ++tries) {
        enter();
        int started = start_recording(drive, joliet, close_disc, limit);
        if (started < 0) {
            /* The refusal is no failure of this drive's yet. */
            drain(NULL);
            memset(&drive->message, 0, sizeof drive->message);
        }
        leave(drive);
        if (started >= 0) return started;
        usleep(100000);
    }
    note(drive, "The drive did not start recording: another run is still going on");
    return 0;
}

enum dk_record_phase dk_record_poll(dk_drive* drive, int64_t* sectors_done) {
    struct burn_progress progress;
    memset(&progress, 0, sizeof progress);
    enter();
    enum burn_drive_status status = burn_drive_get_status(drive->drive, &progress);
    leave(drive);
    if (sectors_done) *sectors_done = progress.sector;
    switch (status) {
        case BURN_DRIVE_IDLE:
            return DK_IDLE;
        case BURN_DRIVE_WRITING:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_LEADOUT:
        case BURN_DRIVE_WRITING_PREGAP:
            return DK_WRITING;
        case BURN_DRIVE_CLOSING_TRACK:
        case BURN_DRIVE_CLOSING_SESSION:
            return DK_CLOSING;
        default:
            return DK_BUSY;
    }
}

int dk_record_finish(dk_drive* drive, int keep) {
    if (!wait_for_write_threads()) {
        /* The thread may still use the session and its options: they are
           left to it, and the drive is not touched. */
        note(drive, "The recording did not end");
        return 0;
    }
    enter();
    run_in_background(drive, 0);
    pause_recording_set(0);
    int ok = keep && isoburn_drive_wrote_well(drive->drive);
    /* On random-access media the new session becomes visible only once the
       emulated table of contents points at it. */
    if (ok && isoburn_activate_session(drive->drive) <= 0) ok = 0;
    /* A cancelled run may leave libisofs writing into a buffer nobody reads. */
    if (!ok && drive->disc) isoburn_cancel_prepared_write(drive->drive, NULL, 0);
    if (drive->disc) {
        burn_disc_free(drive->disc);
        drive->disc = NULL;
    }
    if (drive->options) {
        burn_write_opts_free(drive->options);
        drive->options = NULL;
    }
    leave(drive);
    return ok;
}

void dk_record_cancel(dk_drive* drive) {
    enter();
    burn_drive_cancel(drive->drive);
    pause_recording_set(0);
    leave(drive);
}

int dk_erase(dk_drive* drive, int fast) {
    if (!dk_drive_erasable(drive)) {
        note(drive, "The medium cannot be erased");
        return 0;
    }
    enter();
    drop_prepared(drive);
    run_in_background(drive, 1);
    isoburn_disc_erase(drive->drive, fast);
    leave(drive);
    struct burn_progress progress;
    /* Erasing runs on a thread of libburn; a full blank of a real disc takes
       minutes, so the wait is bounded generously (one hour). */
    for (int waited = 0; waited < 36000; ++waited) {
        if (burn_drive_get_status(drive->drive, &progress) == BURN_DRIVE_IDLE) break;
        usleep(100000);
    }
    enter();
    run_in_background(drive, 0);
    int ok = burn_drive_wrote_well(drive->drive);
    leave(drive);
    return ok;
}

struct dk_view {
    dk_drive* drive;
    IsoDataSource* source;
    IsoImage* image;
};

static int source_open(IsoDataSource* source) {
    (void)source;
    return 1;
}

static int source_close(IsoDataSource* source) {
    (void)source;
    return 1;
}

static int source_read(IsoDataSource* source, uint32_t lba, uint8_t* buffer) {
    dk_drive* drive = source->data;
    off_t count = 0;
    if (burn_read_data(drive->drive, (off_t)lba * 2048, (char*)buffer, 2048, &count, 0) <= 0 || count != 2048)
        return ISO_DATA_SOURCE_FAILURE;
    return 1;
}

static void source_free(IsoDataSource* source) {
    (void)source;
}

dk_view* dk_view_open(dk_drive* drive) {
    int start = 0;
    if (dk_drive_sessions(drive) < 1 || isoburn_disc_get_msc1(drive->drive, &start) <= 0) {
        note(drive, "The disc holds no session to read");
        return NULL;
    }
    dk_view* view = calloc(1, sizeof *view);
    IsoDataSource* source = calloc(1, sizeof *source);
    IsoReadOpts* options = NULL;
    if (!view || !source || iso_read_opts_new(&options, 0) < 0) {
        free(view);
        free(source);
        return NULL;
    }
    source->version = 0;
    source->refcount = 1;
    source->open = source_open;
    source->close = source_close;
    source->read_block = source_read;
    source->free_data = source_free;
    source->data = drive;
    view->drive = drive;
    view->source = source;
    iso_read_opts_set_start_block(options, (uint32_t)start);
    iso_read_opts_set_no_iso1999(options, 1);
    iso_read_opts_set_no_aaip(options, 1);
    enter();
    int result = iso_image_new("", &view->image);
    if (result >= 0) result = iso_image_import(view->image, source, options, NULL);
    leave(drive);
    iso_read_opts_free(options);
    if (result < 0) {
        dk_view_close(view);
        return NULL;
    }
    return view;
}

void dk_view_close(dk_view* view) {
    if (!view) return;
    if (view->image) iso_image_unref(view->image);
    if (view->source) iso_data_source_unref(view->source);
    free(view);
}

static int walk(IsoDir* dir, const char* path, dk_view_visit visit, void* context) {
    IsoDirIter* iterator = NULL;
    if (iso_dir_get_children(dir, &iterator) < 0) return 0;
    IsoNode* node = NULL;
    int result = 1;
    while (result && iso_dir_iter_next(iterator, &node) == 1) {
        size_t length = strlen(path) + strlen(iso_node_get_name(node)) + 2;
        char* child = malloc(length);
        if (!child) {
            result = 0;
            break;
        }
        snprintf(child, length, "%s/%s", strcmp(path, "/") == 0 ? "" : path, iso_node_get_name(node));
        enum IsoNodeType type = iso_node_get_type(node);
        if (type == LIBISO_DIR) {
            result =
                visit(context, child, 1, 0, iso_node_get_mtime(node)) && walk((IsoDir*)node, child, visit, context);
        } else if (type == LIBISO_FILE) {
            result = visit(context, child, 0, iso_file_get_size((IsoFile*)node), iso_node_get_mtime(node));
        }
        free(child);
    }
    iso_dir_iter_free(iterator);
    return result;
}

int dk_view_walk(dk_view* view, dk_view_visit visit, void* context) {
    return walk(iso_image_get_root(view->image), "/", visit, context);
}

static int extract(dk_view* view, const char* path, const char* target) {
    IsoNode* node = NULL;
    if (iso_tree_path_to_node(view->image, path, &node) != 1 || iso_node_get_type(node) != LIBISO_FILE) return 0;
    IsoStream* stream = iso_file_get_stream((IsoFile*)node);
    int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return 0;
    int ok = iso_stream_open(stream) >= 0;
    if (ok) {
        char buffer[65536];
        for (;;) {
            int got = iso_stream_read(stream, buffer, sizeof buffer);
            if (got < 0) ok = 0;
            if (got <= 0) break;
            for (int done = 0; ok && done < got;) {
                ssize_t written = write(out, buffer + done, (size_t)(got - done));
                if (written < 0)
                    ok = 0;
                else
                    done += (int)written;
            }
            if (!ok) break;
        }
        iso_stream_close(stream);
    }
    if (close(out) != 0) ok = 0;
    if (!ok) unlink(target);
    return ok;
}

int dk_view_extract(dk_view* view, const char* path, const char* target) {
    enter();
    int ok = extract(view, path, target);
    leave(view->drive);
    return ok;
}
