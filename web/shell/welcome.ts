/** The sample document shown when nothing can be restored. */

const sample = {
  проект: 'Velmor',
  версия: 1,
  активен: true,
  цвет: '#0f766e',
  создан: 1760000000000,
  сайт: 'https://velmor.app/',
  пользователи: [
    { id: 1, имя: 'Анна', город: 'Казань', возраст: 29 },
    { id: 2, имя: 'Игорь', город: 'Самара', возраст: 35 },
    { id: 3, имя: 'Мария', город: 'Томск', возраст: 41 },
  ],
  теги: ['json', 'редактор', 'онлайн'],
}

// A 20-digit integer: beyond a double's exact range, so it shows that the lossless parser keeps it.
const BIG_ID_LINE = '  "идентификатор": 18800000000000000123,'

export const welcomeDocument: string = JSON.stringify(sample, null, 2)
  .split('\n')
  .flatMap((line) => (line.startsWith('  "создан":') ? [line, BIG_ID_LINE] : [line]))
  .join('\n')
