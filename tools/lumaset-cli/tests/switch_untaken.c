/* Preloaded into lumaset-cli by the contract test: every change of the
 * effective ids and groups reports success and changes nothing, as a broken
 * or hostile system library could. The tool must notice before it touches a
 * file. */
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

int seteuid(uid_t uid) {
    (void)uid;
    return 0;
}

int setegid(gid_t gid) {
    (void)gid;
    return 0;
}

int setgroups(size_t count, const gid_t *groups) {
    (void)count;
    (void)groups;
    return 0;
}
