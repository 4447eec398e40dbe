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
// one status line for a download, a finished download and an installed
// update; the info columns (size, version, time) otherwise, except while
// the installer runs. An updatable program's button reports "update" at
// once, so the info columns show for it too: a row of only a name and a
// button would not say what the update is.
const INFO_STATES = new Set([undefined, 'update', 'start', 'resume'])

export function updateRowView(buttonState) {
  return {
    info: INFO_STATES.has(buttonState),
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
