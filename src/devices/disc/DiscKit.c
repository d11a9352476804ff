/* The libraries' order of inclusion matters: libisofs needs the fixed-size
   integer types, libisoburn the other two. */
#include <stdint.h>

#include <libisofs/libisofs.h>

#include <libburn/libburn.h>

#include <libisoburn/libisoburn.h>

#include "DiscKit.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct dk_drive {
    struct burn_drive_info* info;
    struct burn_drive* drive;
    struct burn_disc* disc;
    struct burn_write_opts* options;
    char volume_id[33];
};

static pthread_once_t initialized_once = PTHREAD_ONCE_INIT;
static int initialized;

static void initialize_once(void) {
    char text[1024] = "";
    /* Names on disc are UTF-8 whatever the process locale says: tests and
       CI run in the C locale, where the default would be ASCII. */
    if (!isoburn_initialize(text, 0)) {
        fprintf(stderr, "brimvel: the disc libraries cannot start: %s\n", text);
        return;
    }
    iso_set_local_charset("UTF-8", 0);
    burn_msgs_set_severities("SORRY", "NEVER", "brimvel: ");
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

int dk_take_message(int* code, char* text, size_t size) {
    char message[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int found = 0, best = 0, error = 0, os_errno = 0;
    while (burn_msgs_obtain("SORRY", &error, message, &os_errno, severity) == 1) {
        int rank = severity_of(severity);
        /* The first of the most severe messages names the cause; what
           follows is mostly its consequences. */
        if (!found || rank > best) {
            found = 1;
            best = rank;
            *code = error;
            snprintf(text, size, "%s", message);
        }
    }
    return found;
}

void dk_put_message(int code, const char* text) {
    char message[BURN_MSGS_MESSAGE_LEN];
    snprintf(message, sizeof message, "%s", text);
    burn_msgs_submit(code, message, 0, "FAILURE", NULL);
}

dk_drive* dk_drive_grab(const char* address) {
    if (!dk_initialize()) return NULL;
    struct burn_drive_info* info = NULL;
    char copy[BURN_DRIVE_ADR_LEN];
    snprintf(copy, sizeof copy, "%s", address);
    if (isoburn_drive_aquire(&info, copy, 1) <= 0) {
        if (info) burn_drive_info_free(info);
        return NULL;
    }
    dk_drive* drive = calloc(1, sizeof *drive);
    if (!drive) {
        isoburn_drive_release(info[0].drive, 0);
        burn_drive_info_free(info);
        return NULL;
    }
    drive->info = info;
    drive->drive = info[0].drive;
    return drive;
}

static void drop_prepared(dk_drive* drive) {
    if (drive->disc) {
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
    drop_prepared(drive);
    isoburn_drive_release(drive->drive, eject);
    burn_drive_info_free(drive->info);
    free(drive);
}

int dk_drive_profile(dk_drive* drive, char* name) {
    int profile = 0;
    char text[80] = "";
    if (burn_disc_get_profile(drive->drive, &profile, text) <= 0) profile = 0;
    if (name) memcpy(name, text, sizeof text);
    return profile;
}

int dk_drive_random_access(dk_drive* drive) {
    return isoburn_needs_emulation(drive->drive) > 0;
}

enum dk_status dk_drive_status(dk_drive* drive) {
    switch (isoburn_disc_get_status(drive->drive)) {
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
    struct isoburn_toc_disc* disc = isoburn_toc_drive_get_disc(drive->drive);
    if (!disc) return 0;
    int count = 0;
    isoburn_toc_disc_get_sessions(disc, &count);
    isoburn_toc_disc_free(disc);
    return count;
}

int64_t dk_drive_next_sector(dk_drive* drive) {
    int start = 0, next = 0;
    if (isoburn_disc_track_lba_nwa(drive->drive, NULL, 0, &start, &next) <= 0) return -1;
    return next;
}

int64_t dk_drive_free_sectors(dk_drive* drive) {
    off_t bytes = isoburn_disc_available_space(drive->drive, NULL);
    return bytes > 0 ? (int64_t)(bytes / 2048) : 0;
}

int dk_drive_knows_profile(dk_drive* drive, int profile) {
    int count = 0;
    int profiles[64];
    char current[64];
    if (burn_drive_get_all_profiles(drive->drive, &count, profiles, current) <= 0) return 0;
    for (int i = 0; i < count; ++i)
        if (profiles[i] == profile) return 1;
    return 0;
}

int dk_drive_erasable(dk_drive* drive) {
    return isoburn_disc_erasable(drive->drive) > 0;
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
    drop_prepared(drive);
    int result = isoburn_read_image(drive->drive, options, NULL);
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
    iso_image_unref(image);
    return result;
}

int dk_image_add_file(dk_drive* drive, const char* folder, const char* source, const char* name) {
    IsoImage* image = isoburn_get_attached_image(drive->drive);
    if (!image) return 0;
    int result = 0;
    IsoDir* parent = folder_at(image, folder);
    if (parent) {
        /* A file stored again (an index rewritten by every backup) takes the
           place of the one an earlier session left. */
        IsoNode* existing = NULL;
        if (iso_dir_get_node(parent, name, &existing) == 1) iso_node_remove(existing);
        IsoNode* added = NULL;
        result = iso_tree_add_new_node(image, parent, name, source, &added) >= 0;
    }
    iso_image_unref(image);
    return result;
}

void dk_image_set_volume_id(dk_drive* drive, const char* label) {
    snprintf(drive->volume_id, sizeof drive->volume_id, "%s", label);
}

static int prepare(dk_drive* drive, int joliet) {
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
    int result = isoburn_prepare_disc(drive->drive, &drive->disc, options);
    isoburn_igopt_destroy(&options, 0);
    if (result <= 0) {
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
    if (!prepare(drive, joliet)) return -1;
    int64_t sectors = prepared_sectors(drive);
    drop_prepared(drive);
    return sectors;
}

int dk_record_start(dk_drive* drive, int joliet, int close_disc, int64_t limit) {
    if (!prepare(drive, joliet)) return 0;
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
        dk_put_message(0, text);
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
        dk_put_message(0, reasons);
        drop_prepared(drive);
        return 0;
    }
    isoburn_disc_write(drive->options, drive->disc);
    return 1;
}

enum dk_record_phase dk_record_poll(dk_drive* drive, int64_t* sectors_done) {
    struct burn_progress progress;
    memset(&progress, 0, sizeof progress);
    enum burn_drive_status status = burn_drive_get_status(drive->drive, &progress);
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

int dk_record_finish(dk_drive* drive) {
    int ok = burn_drive_wrote_well(drive->drive);
    /* On random-access media the new session becomes visible only once the
       emulated table of contents points at it. */
    if (ok && isoburn_activate_session(drive->drive) <= 0) ok = 0;
    if (drive->disc) {
        burn_disc_free(drive->disc);
        drive->disc = NULL;
    }
    if (drive->options) {
        burn_write_opts_free(drive->options);
        drive->options = NULL;
    }
    return ok;
}

void dk_record_cancel(dk_drive* drive) {
    burn_drive_cancel(drive->drive);
}

int dk_erase(dk_drive* drive, int fast) {
    if (!isoburn_disc_erasable(drive->drive)) {
        dk_put_message(0, "The medium cannot be erased");
        return 0;
    }
    drop_prepared(drive);
    isoburn_disc_erase(drive->drive, fast);
    struct burn_progress progress;
    /* Erasing runs on a thread of libburn; a full blank of a real disc takes
       minutes, so the wait is bounded generously (one hour). */
    for (int waited = 0; waited < 36000; ++waited) {
        if (burn_drive_get_status(drive->drive, &progress) == BURN_DRIVE_IDLE) break;
        usleep(100000);
    }
    return burn_drive_wrote_well(drive->drive);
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
        dk_put_message(0, "The disc holds no session to read");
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
    int result = iso_image_new("", &view->image);
    if (result >= 0) result = iso_image_import(view->image, source, options, NULL);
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

int dk_view_extract(dk_view* view, const char* path, const char* target) {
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
