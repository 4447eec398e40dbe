// The settings window's state: the download section's form and the close
// sequence.
//
// Hiding the window reloads its page, and the fresh page reads the settings
// row at once; so the hide is sent only after the save has settled (stored
// or refused), or the fresh page could show the old row and save it back on
// the next close. What the reload drops: edits that the save refused and the
// active menu entry.
import { reactive } from 'vue'

export function createDownloadSettings(backend) {
  const form = reactive({
    download_path: '',
    speed_limit: 0,
    speed_limit_value: 0,

    async Load() {
      try {
        Object.assign(form, pickRow(await backend.setting_data()))
      } catch (error) {
        console.error('[Setting] 读取设置失败:', error)
      }
    },

    async ChooseDir() {
      try {
        const chosen = await backend.setting_choose_dir()
        if (chosen) form.download_path = chosen
      } catch (error) {
        console.error('[Setting] 选择目录失败:', error)
      }
    },

    saveArguments() {
      return {
        downloadPath: form.download_path,
        speedLimit: form.speed_limit,
        speedLimitValue: form.speed_limit_value,
      }
    },

    Save() {
      return backend.setting_save(form.saveArguments())
    },

    // The speed field's committed value, saved at once. A value the save
    // refuses (0 while limited, an emptied field) is not left on screen as
    // if it were stored: the field shows the stored value again, unless the
    // user has typed another meanwhile. No message is shown.
    async CommitLimit() {
      const refused = form.speed_limit_value
      try {
        await form.Save()
        return
      } catch (error) {
        console.error('[Setting] 保存设置失败:', error)
      }
      try {
        const stored = pickRow(await backend.setting_data())
        if ('speed_limit_value' in stored && form.speed_limit_value === refused) {
          form.speed_limit_value = stored.speed_limit_value
        }
      } catch (error) {
        console.error('[Setting] 读取设置失败:', error)
      }
    },
  })
  return form
}

function pickRow(row) {
  const fields = {}
  for (const key of ['id', 'download_path', 'speed_limit', 'speed_limit_value']) {
    if (row && key in row) fields[key] = row[key]
  }
  return fields
}

// sections: the loaded sections; those with a Save are saved first.
export async function closeSettings(sections, backend) {
  const saves = sections.filter((s) => typeof s?.Save === 'function').map((s) => s.Save())
  const outcomes = await Promise.allSettled(saves)
  for (const outcome of outcomes) {
    if (outcome.status === 'rejected') console.error('[Setting] 保存设置失败:', outcome.reason)
  }
  try {
    await backend.setting_hide()
  } catch (error) {
    console.error('[Setting] 隐藏窗口失败:', error)
  }
}

export function createMenu(entries) {
  const menu = reactive({
    entries: entries.map((entry, i) => ({ ...entry, active: i === 0 })),
    get active() {
      return menu.entries.find((e) => e.active)
    },
    Click(entry) {
      for (const e of menu.entries) e.active = e === entry
    },
  })
  return menu
}
