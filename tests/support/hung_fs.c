// A file system that never answers: it mounts MOUNTPOINT with fusermount3,
// answers the kernel's INIT, prints "mounted" and then reads every request
// and answers none, as a network file system does when its server is gone.
// Whoever looks up a path below MOUNTPOINT waits in the kernel, deaf even
// to SIGKILL, until this program ends, which it does by itself after a
// minute so that a test that failed to end it cannot hang for good. Exits
// 77 when it cannot mount.
#define _GNU_SOURCE
#include <linux/fuse.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Room for a request with the largest write this file system allows.
#define BUFFER_BYTES (FUSE_MIN_READ_BUFFER + 65536)

static int receiveDevice(int sock)
{
    char data;
    struct iovec iov = {&data, 1};
    char control[CMSG_SPACE(sizeof(int))];
    struct msghdr msg = {0};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = recvmsg(sock, &msg, 0);
    while (n < 0 && errno == EINTR);
    struct cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&msg) : NULL;
    if (!c || c->cmsg_type != SCM_RIGHTS)
        return -1;
    int fd;
    memcpy(&fd, CMSG_DATA(c), sizeof fd);
    return fd;
}

static int mountWithFusermount(const char* mountpoint)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        char fd[16];
        snprintf(fd, sizeof fd, "%d", pair[1]);
        setenv("_FUSE_COMMFD", fd, 1);
        close(pair[0]);
        execlp("fusermount3", "fusermount3", "-o", "fsname=hung,subtype=hung", "--", mountpoint, (char*)NULL);
        _exit(127);
    }
    close(pair[1]);
    const int device = child > 0 ? receiveDevice(pair[0]) : -1;
    close(pair[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (device >= 0 && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        close(device);
        return -1;
    }
    return device;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    alarm(60);
    const int device = mountWithFusermount(argv[1]);
    if (device < 0)
        return 77;
    static char buffer[BUFFER_BYTES];
    for (;;) {
        const ssize_t n = read(device, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == ENOENT || errno == EAGAIN))
            continue;
        if (n < (ssize_t)sizeof(struct fuse_in_header))
            return n < 0 ? 1 : 0;  // unmounted
        const struct fuse_in_header* in = (const struct fuse_in_header*)buffer;
        if (in->opcode != FUSE_INIT)
            continue;  // never answered
        const struct fuse_init_in* init = (const struct fuse_init_in*)(in + 1);
        struct {
            struct fuse_out_header head;
            struct fuse_init_out body;
        } reply;
        memset(&reply, 0, sizeof reply);
        reply.head.len = sizeof reply;
        reply.head.unique = in->unique;
        reply.body.major = FUSE_KERNEL_VERSION;
        reply.body.minor = init->minor < FUSE_KERNEL_MINOR_VERSION ? init->minor : FUSE_KERNEL_MINOR_VERSION;
        reply.body.max_readahead = init->max_readahead;
        reply.body.max_write = 65536;
        reply.body.max_background = 16;
        reply.body.congestion_threshold = 12;
        if (write(device, &reply, sizeof reply) != (ssize_t)sizeof reply)
            return 1;
        printf("mounted\n");
        fflush(stdout);
    }
}
