/*
 * Maps an errno value to a Chinese reason for the user, giving errors with the same remedy the
 * same words.
 */
#include "base/writeerror.h"

#include <cerrno>
#include <cstring>

QString writeErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间不足");
    case EFBIG:
        return QStringLiteral("文件超出允许的大小");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一项不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case EINVAL:
        return QStringLiteral("不是普通文件");
    default:
        break;
    }
    // strerror answers in the locale's encoding, hence fromLocal8Bit; 0 means no error was
    // recorded.
    return error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("未知原因");
}
