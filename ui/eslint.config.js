// The UI's lint rules: ESLint's and eslint-plugin-vue's recommended sets.
// Layout is Prettier's alone (.prettierrc.json), so the rules that would
// argue with it are turned off last.
import js from '@eslint/js'
import prettier from 'eslint-config-prettier/flat'
import vue from 'eslint-plugin-vue'
import globals from 'globals'

export default [
  { ignores: ['dist/', 'node_modules/'] },
  js.configs.recommended,
  ...vue.configs['flat/recommended'],
  {
    languageOptions: { ecmaVersion: 'latest', sourceType: 'module', globals: globals.browser },
    rules: {
      // `const { bg, ...fields } = entry` is how a field is left out.
      'no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Props named after the catalogue record's fields, bound from a whole
      // record with v-bind, keep the record's snake_case names.
      'vue/prop-name-casing': 'off',
    },
  },
  {
    // Its untyped props are the record's other fields, declared only so
    // that they do not fall through to the row's element.
    files: ['src/components/DownloadItem.vue'],
    rules: { 'vue/require-default-prop': 'off' },
  },
  {
    // The build's plug-ins, its configuration and the tests run in Node;
    // tests define small stand-in components beside each other.
    files: ['scripts/**', 'tests/**', '*.config.js'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: { 'vue/one-component-per-file': 'off', 'vue/multi-word-component-names': 'off' },
  },
  prettier,
]
