// The texts of one row of the update page and of the uninstall page, from a
// program record of the installed list. Sizes and dates are written by the
// interface's own formatters, handed in by the page.
import { TEXT, freedText } from './texts.js'
import { IDLE, UNINSTALLED } from './uninstall_list.js'

export function updateRowTexts(program, { formatSize, formatDate }) {
  const update = program.update
  return {
    star: update?.star ?? '',
    size: update ? formatSize(update.size) : TEXT.noValue,
    version: TEXT.latestVersion + (update?.version ?? ''),
    time: TEXT.updatedAt + (update?.updated_at ? formatDate(update.updated_at, 'yyyy-MM-dd') : TEXT.noValue),
  }
}

// Which texts the update row shows for the state its button reported last:
// the info columns before any report and while paused, one status line for
// a download, a finished download and an installed update.
export function updateRowView(buttonState) {
  return {
    info: buttonState === undefined || buttonState === 'resume',
    progress: buttonState === 'progress',
    install: buttonState === 'install',
    open: buttonState === 'open',
  }
}

export function uninstallRowTexts(program, state, snapshot, { formatSize }) {
  return {
    size: state === UNINSTALLED ? null : program.estimate_size ? formatSize(program.estimate_size) : TEXT.noValue,
    installed: state === UNINSTALLED ? null : TEXT.installedAt + (program.install_date ?? ''),
    version: state === IDLE ? TEXT.version + (program.version ?? '') : null,
    done:
      state === UNINSTALLED
        ? TEXT.uninstalled + (snapshot?.estimate_size ? freedText(formatSize(snapshot.estimate_size)) : '')
        : null,
  }
}
