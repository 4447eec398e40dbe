// The wrappers' argument keys against the back end's command table. The
// build writes the table's keys (tests/ui in the build tree) and names the
// file in VEMORA_COMMAND_ARGS; CTest runs this file with it. Without the
// file (a plain `npm test` before any build) the comparison is skipped.
import { existsSync, readFileSync } from 'node:fs'

import { describe, expect, it } from 'vitest'

import * as backend from '../src/api/backend.js'

const listPath = process.env.VEMORA_COMMAND_ARGS
const table = listPath && existsSync(listPath) ? JSON.parse(readFileSync(listPath, 'utf8')) : null
const wrappers = Object.values(backend).filter((value) => typeof value === 'function' && value.commandName)

describe('command wrappers', () => {
  it('are the 35 commands the interface calls, each under its own name', () => {
    expect(wrappers).toHaveLength(35)
    for (const [exported, wrapper] of Object.entries(backend)) {
      if (wrapper?.commandName) expect(wrapper.commandName).toBe(exported)
    }
  })

  it.skipIf(!table).each(wrappers.map((w) => [w.commandName, w]))(
    '%s sends the keys of the command table',
    (name, wrapper) => {
      expect(table, `the command table has no ${name}`).toHaveProperty(name)
      expect([...wrapper.argumentKeys].sort()).toEqual([...table[name]].sort())
    },
  )
})
